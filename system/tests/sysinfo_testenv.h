/*
 * Gives tests a throwaway folder and temporary changes to the environment, both undone by
 * destructors even when a test ends early. The environment belongs to the whole process, so no
 * other thread should read or change it while variables are being set or put back.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace Quelmarsh::Testing
{

// A fresh folder under the system's temporary folder, removed with its content.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-sysinfo-XXXXXX").string();
        // mkdtemp fills in the X characters in place. When it fails the path stays empty, and the
        // destructor then removes nothing.
        if (mkdtemp(pattern.data())) folder = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// Sets and clears environment variables for one test and puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            // No value means the variable was not set before, which differs from being set to an
            // empty text.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void clear(const std::string& name)
    {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name)
    {
        // Only the first change of a name is recorded. If A is 1 and a test sets it to 2 and then
        // 3, the saved value stays 1.
        if (saved.count(name)) return;
        const char* value = std::getenv(name.c_str());
        // Copied at once, since a later setenv may invalidate the pointer from getenv.
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace Quelmarsh::Testing
