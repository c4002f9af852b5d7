/*
 * Checks the lookup of one string by its key in an XML property list on disk. The return value
 * tells whether a string was found, and the output argument may change only in that case. The
 * tests write small files into a temporary folder and read them back.
 */
#include "system/xml/propertylist.h"

#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Quelmarsh::Xml
{
namespace
{

TEST(PropertyList, ReadsAStringOfTheTopDictionaryOnly)
{
    FS::Testing::TemporaryFolder folder;
    const std::string file = folder / "Info.plist";
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
                           "<plist version=\"1.0\">\n<dict>\n"
                           "  <key>Nested</key>\n  <dict><key>Inner</key><string>deep</string></dict>\n"
                           "  <key>CFBundleVersion</key>\n  <string>1.2 &amp; 3</string>\n"
                           "  <key>Count</key>\n  <integer>4</integer>\n"
                           "  <key>Empty</key>\n  <string></string>\n"
                           "</dict>\n</plist>\n";
    // An empty string counts as found, while an integer, a key of an inner dictionary and an
    // absent key do not.
    struct Case
    {
        const char* key;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"CFBundleVersion", true, "1.2 & 3"},
        {"Empty", true, ""},
        {"Count", false, ""},
        {"Inner", false, ""},
        {"Missing", false, ""},
    };
    for (const Case& c : cases)
    {
        // Set anew for each key, so a failed lookup that still wrote to the output would show.
        Core::String value = "untouched";
        EXPECT_EQ(readPropertyListString(file, c.key, value), c.found) << c.key;
        EXPECT_EQ(value, c.found ? c.value : "untouched") << c.key;
    }
}

TEST(PropertyList, UnreadableFilesGiveNothing)
{
    FS::Testing::TemporaryFolder folder;
    // The text ends inside the string element: the key is there and a value has begun, yet the
    // lookup must fail.
    std::ofstream(folder / "broken.plist") << "<plist><dict><key>CFBundleVersion</key><string>1";
    Core::String value;
    EXPECT_FALSE(readPropertyListString(folder / "broken.plist", "CFBundleVersion", value));
    EXPECT_FALSE(readPropertyListString(folder / "missing.plist", "CFBundleVersion", value));
}

} // namespace
} // namespace Quelmarsh::Xml
