#include "framework/filesystem/paths/uniquefilename.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

std::string nameOf(const FNPath& path)
{
    String name(path.getName());
    name.toMultiByte(kCP_Utf8);
    return name.isEmpty() ? std::string() : std::string(name.text8());
}

TEST(NativeUniqueNames, RenamesBesideWhatTheFolderHolds)
{
    TemporaryFolder folder;
    for (const char* name : {"a.wav", "a-01.wav", "a-02.wav", "Untitled", "Untitled-01", "Sub", "Sub-01"})
        writeFile(folder / name, "");
    fs::remove(folder / "Sub");
    fs::create_directory(folder / "Sub");

    struct Case
    {
        const char16* name;
        uint16 kind;
        const char* expected;
    };
    const Case cases[] = {
        {u"a.wav", kPathFile, "a-03.wav"},
        {u"a-02.wav", kPathFile, "a-03.wav"},
        {u"b.wav", kPathFile, "b.wav"},
        {u"", kPathFile, "Untitled-02"},
        // A folder is probed with the folder test: the file Sub-01 does not count.
        {u"Sub", kPathFolder, "Sub-01"},
        {u"Sub", kPathFile, "Sub-02"},
    };
    for (const Case& c : cases)
    {
        auto path = nativePath(folder / "x");
        path->setName(c.name);
        path->setKind(c.kind);
        EXPECT_EQ(path->makeUniqueName(nullptr), 1) << c.expected;
        EXPECT_EQ(nameOf(*path), c.expected);
    }

    // The interface renames by the doubling rule that drops the old number.
    auto face = nativePath(folder / "a-01.wav");
    EXPECT_EQ(face->asInterface()->makeUniqueName(), kResultOk);
    EXPECT_EQ(nameOf(*face), "a-03.wav");
    // A caller's own rule is used when given.
    auto counted = nativePath(folder / "a.wav");
    IncrementFilenameAlgorithm increment;
    EXPECT_EQ(counted->makeUniqueName(&increment), 1);
    EXPECT_EQ(nameOf(*counted), "a-03.wav");
}

TEST(NativeUniqueNames, ANumberedNameBeyondThePathLimitGivesAQuestionMark)
{
    // A folder text of 1016 characters: "a.wav" fits beside it, "a-01.wav" reaches 1024.
    TemporaryFolder folder;
    std::string deep = folder.path;
    while (deep.size() + 1 + 200 < 1015)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(1015 - deep.size() - 1, 'e');
    ASSERT_EQ(deep.size() + 1, 1016u);
    fs::create_directories(deep);
    writeFile(deep + "/a.wav", "");

    auto path = nativePath(deep + "/a.wav");
    ASSERT_EQ(path->getFolder().length(), 1016);
    EXPECT_EQ(path->makeUniqueName(nullptr), 0);
    EXPECT_EQ(nameOf(*path), "?.wav");
}

} // namespace
} // namespace Quelmarsh
