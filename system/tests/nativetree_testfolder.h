#pragma once

#include "system/fs/fserror.h"
#include "system/tests/fs_testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <system_error>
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

// Checks that an operation failed with the platform's error of that code and its
// description.
inline void expectSystemError(const Result<>& result, int code)
{
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().category, &std::system_category());
    EXPECT_EQ(result.error().message, std::system_category().message(code));
}

} // namespace Quelmarsh::FS::Testing
