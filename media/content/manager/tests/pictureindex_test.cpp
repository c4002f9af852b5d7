/*
 * Checks how picture paths and names turn into index keys, which of two pictures under one key
 * stays, and what a folder walk gathers from a real pack. The key and version tests work on bare
 * path texts. The folder tests write a pack to disk, register it with the archive manager and then
 * reach its pictures through qyxsound paths, so registration has to come before the walk. The
 * fixture takes the registration back at the end.
 */
#include "media/content/archives/tests/packs_testsupport.h"

#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/manager/pictureindex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

std::string utf8(const String& text)
{
    // toMultiByte converts the string in place, so a copy takes the change. An empty result is
    // answered as a literal, without reading text8.
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? "" : copy.text8();
}

std::string utf8(const std::u16string& text)
{
    return utf8(String(text.c_str(), int32(text.size())));
}

std::string textOf(FPath* path)
{
    String text;
    path->getText(text);
    return utf8(text);
}

String fromUtf8(const char* text)
{
    String result;
    result.fromUTF8(text);
    return result;
}

TEST(PictureKeyTest, KeepsLettersDigitsAndSlashesLowerCasedAndMapsTheRest)
{
    struct Case
    {
        const char* pathText;
        const char* key;
    };
    // Everything up to ".pictures/" goes, and the dot of the extension is mapped like any other
    // sign: "brass/Horn Section.png" gives "brass/horn_section_png". Without such a folder the
    // whole text is the key. Some literals are split after an escape because the following "b" or
    // "e" would otherwise be read as one more hex digit.
    const Case cases[] = {
        {"qyxsound://0123/.pictures/brass/Horn Section.png", "brass/horn_section_png"},
        {"qyxsound://0123/.pictures/keys/.default.png", "keys/_default_png"},
        // Only the first ".pictures" and the one separator after it go.
        {"qyxsound://0123/.pictures//a/.pictures/B.png", "/a/_pictures/b_png"},
        // Letters and digits of every script count; case mapping is ICU's, per code point.
        {"/x/.pictures/\xC3\x89"
         "b\xC3\xA8ne Gr\xC3\xB6\xC3\x9F"
         "e 7.png",
         "\xC3\xA9"
         "b\xC3\xA8ne_gr\xC3\xB6\xC3\x9F"
         "e_7_png"},
        {"/x/.pictures/\xCE\xA3\xCE\x91\xCE\x9E-\xD9\xA3.png", "\xCF\x83\xCE\xB1\xCE\xBE_\xD9\xA3_png"},
        // A code point outside the basic plane that is no letter becomes one "_".
        {"/x/.pictures/Drum \xF0\x9F\xA5\x81.png", "drum___png"},
        {"no pictures folder/A.png", "no_pictures_folder/a_png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(PictureIndex::keyOfPicture(fromUtf8(c.pathText))), c.key) << c.pathText;

    // A name carries no extension, and its key ends in "_png". It therefore meets the key of a png
    // picture, while a jpg of the same name has a different one.
    EXPECT_EQ(utf8(PictureIndex::keyOfName(String("Brass/Horn Section"))), "brass/horn_section_png");
    EXPECT_EQ(utf8(PictureIndex::keyOfName(String("Keys/.default"))), "keys/_default_png");
}

TEST(PictureKeyTest, ScaledVariantsAreRecognisedByTheirWholeName)
{
    // The pattern is an underscore, digits, a dot, exactly two digits, a small "x" and one
    // extension that is not empty. Nothing needs to stand before the underscore, and the case of
    // the extension does not matter, but that of the "x" does.
    const std::map<std::string, bool> names = {
        {"Horn Section_1.50x.png", true}, {"Horn_12.25x.PNG", true},     {"_3.00x.jpg", true},
        {"Horn Section.png", false},      {"Horn_1.5x.png", false},      {"Horn_1.500x.png", false},
        {"Horn1.50x.png", false},         {"Horn_1.50x.png.bak", false}, {"Horn_1.50x.", false},
        {"Horn_a.50x.png", false},        {"Horn_1.50X.png", false},     {"My.Kit_1.50x.png", true},
    };
    for (const auto& [name, scaled] : names)
        EXPECT_EQ(PictureIndex::isScaledVariant(String(name.c_str())), scaled) << name;
}

Ref<FNPath> pictureAt(const char* text)
{
    return nativePath(text);
}

TEST(PictureIndexTest, AKeyKeepsThePictureOfTheGreaterVersion)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool replaced;
    };
    // Versions compare as text, not as numbers: "10" after "2" does not replace it, since "1"
    // sorts before "2". A prefix is smaller than the longer text, and equal versions keep the
    // first picture. The last case needs bytes compared as unsigned, because 0x80 taken as a
    // signed char would be negative and lose to 0x7F.
    const Case cases[] = {
        {"1", "2", true}, {"2", "2", false},  {"2", "10", false},  {"", "1", true},        {"1", "", false},
        {"", "", false},  {"1", "1.1", true}, {"1.1", "1", false}, {"\x7F", "\x80", true},
    };
    for (const Case& c : cases)
    {
        PictureIndex index;
        // The two paths differ only before ".pictures", so both give the key "kit_png" and compete
        // for one entry.
        auto first = pictureAt("/a/.pictures/Kit.png");
        auto second = pictureAt("/b/.pictures/Kit.png");
        index.add(first.get(), c.first);
        index.add(second.get(), c.second);
        ASSERT_EQ(index.entries().size(), 1u);
        const auto& entry = index.entries().begin()->second;
        EXPECT_EQ(entry.path.get(), c.replaced ? second.get() : first.get())
            << c.first << " then " << c.second;
        // The version has to change together with the path, or a third picture would be compared
        // with the wrong one.
        EXPECT_EQ(entry.version, c.replaced ? c.second : c.first);
    }
}

class PictureFolderTest : public PackFolderTest
{
protected:
    ~PictureFolderTest() override
    {
        // The archive manager is shared by the whole process, so a pack left registered would
        // still be there for the next test that uses the same digits. This runs before the content
        // member is released.
        if (registered)
            FArchiveManager::instance()->unregisterArchive(String(u"qyxsound"), String(kPackDigits), true);
    }

    // A pack of the test identity with the given files below its ".pictures" folder,
    // registered with the archive manager.
    void registerPack(const std::map<std::string, std::string>& pictures)
    {
        // These two files are in every pack, so an empty map gives a valid pack that has no
        // ".pictures" folder.
        makeFile("pack.src/Samples/kick.wav", bytePattern(100));
        makeFile("pack.src/.quelmarsh/archive_info.xml", descriptionXml("8"));
        for (const auto& [name, bytes] : pictures)
            makeFile("pack.src/.pictures/" + name, bytes);
        build("pack.src", "pack.qyxsound");
        auto file = nativePath(folder / "pack.qyxsound");
        content = Ref<Content>(Content::create(file.get()));
        ASSERT_TRUE(content);
        // A failed assertion leaves only this helper, not the calling test. The flag then stays
        // false and the destructor has nothing to unregister.
        ASSERT_TRUE(FArchiveManager::instance()->registerArchive(content->getPack(), String(u"qyxsound"),
                                                                 String(kPackDigits)));
        registered = true;
    }

    Ref<FNPath> picturesFolder()
    {
        return nativePath(std::string("qyxsound://") + kPackDigits + "/.pictures", kPathFolder);
    }

    std::map<std::string, std::string> versions(const PictureIndex& index)
    {
        // Copied into a map sorted by UTF-8 key, so the comparison does not depend on the order in
        // which the index keeps its entries.
        std::map<std::string, std::string> result;
        for (const auto& [key, entry] : index.entries())
            result[utf8(key)] = entry.version;
        return result;
    }

    Ref<Content> content;
    bool registered = false;
};

TEST_F(PictureFolderTest, WalksTheFolderSkippingVariantsAndTimestampsAndTakingDefaults)
{
    // Nine files give four entries. A time stamp belongs to the picture whose name matches up to
    // the last dot, as with "Piano.v1". Only its first line counts: "2\r\n" gives "2" without the
    // carriage return, while the blank in "7 \n" is kept. Of the names with a leading dot,
    // ".default.png" is taken and ".hidden.png" is not.
    registerPack({{"brass/Horn Section.png", "png"},
                  {"brass/Horn Section_1.50x.png", "png"},
                  {"brass/Horn Section.timestamp", "2\r\nlater lines\n"},
                  {"keys/.default.png", "png"},
                  {"keys/.hidden.png", "png"},
                  {"keys/grand/Piano.v1.png", "png"},
                  {"keys/grand/Piano.v1.timestamp", ""},
                  {"Top.jpg", "jpg"},
                  {"Top.timestamp", "7 \n"}});
    PictureIndex index;
    index.addFolder(picturesFolder().get(), "2024-01-01");

    const std::map<std::string, std::string> expected = {
        {"brass/horn_section_png", "2"},
        {"keys/_default_png", "2024-01-01"},
        // An empty time-stamp file gives no line: the fallback holds.
        {"keys/grand/piano_v1_png", "2024-01-01"},
        {"top_jpg", "7 "},
    };
    EXPECT_EQ(versions(index), expected);

    Ref<FNPath> found(index.find(String("Brass/Horn Section")));
    ASSERT_TRUE(found);
    EXPECT_EQ(textOf(found.get()),
              std::string("qyxsound://") + kPackDigits + "/.pictures/brass/Horn Section.png");
    // A file name is not a picture name: with the ending added, the key asked for is
    // "brass/horn_section_png_png", which no entry has.
    EXPECT_FALSE(index.find(String("brass/horn section.png")));
}

TEST_F(PictureFolderTest, AnArchiveWithoutPicturesAddsNothing)
{
    registerPack({});
    PictureIndex index;
    index.addFolder(picturesFolder().get(), "1");
    // A folder that does not exist is walked like an empty one.
    index.addFolder(nativePath(folder / "nowhere", kPathFolder).get(), "1");
    EXPECT_TRUE(index.entries().empty());
}

} // namespace
} // namespace Quelmarsh::QmMedia
