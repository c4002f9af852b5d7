#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace Quelmarsh::FS::Testing
{

// A fresh folder under the system's temporary folder (its real path), removed with
// everything in it at the end of the test.
class TestFolder
{
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-fs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
        root = std::filesystem::canonical(pattern).string();
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return root; }
    std::string operator/(const std::string& relative) const { return root + "/" + relative; }

    void makeFolder(const std::string& relative) const
    {
        std::filesystem::create_directories(*this / relative);
    }
    void writeFile(const std::string& relative, const std::string& content = {}) const
    {
        std::ofstream(*this / relative, std::ios::binary) << content;
    }
    void makeLink(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(target, *this / relative);
    }

private:
    std::string root;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::string name, const std::string& value) : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str())) previous = old;
        ::setenv(this->name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

} // namespace Quelmarsh::FS::Testing
