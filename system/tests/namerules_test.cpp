/*
 * Fixes the rules for file names at two levels: native names, and portable names with more
 * forbidden characters and extra rules on endings and device names. Tables of inputs run through
 * the checks, the repair functions and the stem function, and a failing row prints its input.
 * Length is counted in bytes with a limit of 255, so shortening a name could split a UTF-8
 * character; isValidUtf8() looks for that in the results.
 */
#include "system/fs/namerules.h"

#include <gtest/gtest.h>

namespace Quelmarsh::FS
{
namespace
{

bool isValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length. For é, 0xC3 >> 5 is 0x6, hence two bytes,
        // and 0xA9 & 0xC0 is 0x80, which marks a continuation byte.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        // A character cut off at the end of the text is caught here.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(NameRules, CharacterSets)
{
    EXPECT_EQ(nativeForbiddenCharacters(), "/:*?\t\n\r");
    EXPECT_EQ(portableForbiddenCharacters(), "<>\\/:*?|\"\t\n\r");
}

TEST(NameRules, PortableNames)
{
    // Case does not matter for device names. Blanks are refused at the end but not at the start.
    // One literal is written in two pieces because b is a hexadecimal digit and would otherwise
    // become part of the \x escape.
    const struct
    {
        std::string name;
        bool portable;
    } cases[] = {
        {"Con.txt", false},
        {"LPT9", false},
        {"a.", false},
        {"a ", false},
        {"a|b", false},
        {"aux.tar.gz", true},
        {"com0", true},
        {" a", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a\x01"
         "b",
         false},
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
        {"nul", false},
        {"a\t", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPortableFileName(c.name), c.portable) << '"' << c.name << '"';
}

TEST(NameRules, MakePortable)
{
    // A bare device name gets the replacement appended. A dot or blank at the end is replaced in
    // place, and ".." loses both dots, so its length stays the same.
    const struct
    {
        std::string name;
        std::string portable;
    } cases[] = {
        {"con", "con_"},        {"a.", "a_"}, {"..", "__"}, {".", "_"},       {"a<b", "a_b"},
        {"con.txt", "con.txt"}, {"", "_"},    {"a ", "a_"}, {"x:y?", "x_y_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makePortableFileName(c.name, '_'), c.portable) << '"' << c.name << '"';
}

TEST(NameRules, NativeNames)
{
    EXPECT_EQ(makeValidNativeName("a:b", '_'), "a_b");
    // A dot at the end is a problem only for portable names, so the native repair keeps it.
    EXPECT_EQ(makeValidNativeName("a.", '_'), "a.");
    EXPECT_EQ(makeValidNativeName("", '_'), "_");
    EXPECT_EQ(makeValidNativeName("..", '_'), "__");
    EXPECT_EQ(makeValidNativeName("a/b*c", '-'), "a-b-c");

    EXPECT_TRUE(isValidNativeName(std::string(255, 'x')));
    EXPECT_FALSE(isValidNativeName(std::string(256, 'x')));
    EXPECT_TRUE(isValidNativeName("a\\b"));
    EXPECT_FALSE(isValidNativeName(""));
    EXPECT_FALSE(isValidNativeName(".."));
    EXPECT_FALSE(isValidNativeName("a:b"));
}

TEST(NameRules, LongNamesAreCutAtCharacterBoundaries)
{
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9"; // é
    // 150 characters of two bytes make 300 bytes. A cut at 255 would fall inside the 128th
    // character, so 127 whole ones remain, which is 254 bytes.
    for (const std::string& made : {makeValidNativeName(accents, '_'), makePortableFileName(accents, '_')})
    {
        EXPECT_EQ(made.size(), 254u);
        EXPECT_TRUE(isValidUtf8(made));
    }
    EXPECT_EQ(makeValidNativeName(std::string(300, 'x'), '_'), std::string(255, 'x'));
    // Text that is not UTF-8 is cut at 255 bytes.
    EXPECT_EQ(makeValidNativeName(std::string(300, '\x80'), '_').size(), 255u);
}

TEST(NameRules, Stems)
{
    // Only the last dot of the last path component splits off an extension: a.tar.gz keeps a.tar,
    // and the dot in dir.d is ignored.
    const struct
    {
        std::string path;
        std::string stem;
    } cases[] = {
        {"a.tar.gz", "a.tar"}, {".wav", ""}, {"/x/y/take.wav", "take"}, {"noext", "noext"}, {".", "."},
        {"..", ".."},          {"/", ""},    {"dir.d/file", "file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileStem(c.path), c.stem) << c.path;
}

TEST(NameRules, ReservedDeviceNames)
{
    EXPECT_TRUE(isReservedDeviceName("CoM1"));
    EXPECT_TRUE(isReservedDeviceName("prn"));
    // The whole name has to match, with a single digit after com, so neither a second digit nor a
    // longer word is reserved.
    EXPECT_FALSE(isReservedDeviceName("com10"));
    EXPECT_FALSE(isReservedDeviceName("console"));
}

} // namespace
} // namespace Quelmarsh::FS
