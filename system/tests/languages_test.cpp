/*
 * Checks the language table and how a language is picked from it. The first tests look up rows by
 * index, code and name, and probe the lead bytes of the double-byte languages. The next match
 * localization names with languages given as plain lists. The fixture tests join the two on disk:
 * a bundle in a temporary home offers localizations, while environment variables and a defaults
 * file there say what the user wants. Index 0, English, is also the answer when nothing matches.
 */
#include "system/info/languages.h"
#include "system/info/localizations.h"
#include "system/info/ownbundle.h"
#include "system/info/preferredlanguage.h"
#include "system/info/userdefaults.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Quelmarsh::System
{
namespace
{

// Case and length both count, so "DE" and "d" miss. A 0 is ambiguous: "us" really is the code of
// row 0, while "en" is not in the table and gets the same answer.
TEST(Languages, FindByCodeComparesExactly)
{
    const std::pair<const char*, int32> cases[] = {{"jp", 3}, {"bp", 49}, {"us", 0}, {"en", 0}, {"", 0},
                                                   {"zh", 9}, {"de", 1},  {"DE", 0}, {"d", 0},  {"ms", 48}};
    for (const auto& [code, index] : cases)
        EXPECT_EQ(findLanguageByCode(code), index) << code;
}

// Part of a name is no match: "Portuguese" finds its own row 21 and not row 49, and "Brazilian"
// finds nothing.
TEST(Languages, FindByNameComparesExactly)
{
    EXPECT_EQ(findLanguageByName(u"Brazilian Portuguese"), 49);
    EXPECT_EQ(findLanguageByName(u"brazilian portuguese"), 0);
    EXPECT_EQ(findLanguageByName(u"Portuguese"), 21);
    EXPECT_EQ(findLanguageByName(u"Brazilian"), 0);
    EXPECT_EQ(findLanguageByName(u""), 0);
}

TEST(Languages, TableRowsAndBounds)
{
    EXPECT_EQ(std::u16string_view(languageName(0)), u"English");
    EXPECT_STREQ(languageCode(0), "us");
    EXPECT_STREQ(languageIdentifier(9), "zh_CN");
    EXPECT_STREQ(languageCode(9), "zh");
    EXPECT_EQ(std::u16string_view(languageName(49)), u"Brazilian Portuguese");
    // The last row is 49. Outside the table the answer is an empty string rather than null, so
    // callers can use it without a check.
    for (int32 outside : {-1, 50, 1000})
    {
        EXPECT_EQ(std::u16string_view(languageName(outside)), u"");
        EXPECT_STREQ(languageCode(outside), "");
    }
    // Each name must lead back to its own row; two rows with the same name could not both do so.
    for (int32 index = 0; index < kLanguageCount; ++index)
        EXPECT_EQ(findLanguageByName(languageName(index)), index) << "names are unique";
}

TEST(Languages, DoubleByteLanguagesAndLeadBytes)
{
    for (int32 index = 0; index < kLanguageCount; ++index)
        EXPECT_EQ(isDoubleByteLanguage(index), index == 3 || index == 9 || index == 17) << index;

    // Japanese has two ranges, 0x81 to 0x9F and 0xE0 to 0xFC. The bytes probe their edges, the gap
    // between them and a plain ASCII letter.
    const std::pair<uint8, bool> japanese[] = {{0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false},
                                               {0xE0, true},  {0xFC, true}, {0xFD, false}, {0x41, false}};
    // The byte is widened to int so that a failure prints a number and not a character.
    for (const auto& [byte, lead] : japanese)
        EXPECT_EQ(isLeadByte(kJapanese, byte), lead) << int(byte);
    // Chinese has no gap such as the Japanese one at these edges: 0x81 and 0xFC lead, 0xFD does
    // not. For Korean the upper edge is 0xBF. Row 1, German, has no lead bytes, so even 0x81 is
    // refused.
    EXPECT_TRUE(isLeadByte(kChinese, 0x81));
    EXPECT_TRUE(isLeadByte(kChinese, 0xFC));
    EXPECT_FALSE(isLeadByte(kChinese, 0xFD));
    EXPECT_TRUE(isLeadByte(kKorean, 0xBF));
    EXPECT_FALSE(isLeadByte(kKorean, 0xC0));
    EXPECT_FALSE(isLeadByte(kKorean, 0x80));
    EXPECT_FALSE(isLeadByte(1, 0x81));
}

// A later match replaces an earlier one, so "de" then "fr" gives 2, but an unknown entry such as
// "xx" leaves the earlier match in place.
TEST(Localizations, LastMatchingLocalizationDecides)
{
    EXPECT_EQ(languageOfLocalizations({"de", "fr"}), 2);
    EXPECT_EQ(languageOfLocalizations({"German", "xx"}), 1);
    EXPECT_EQ(languageOfLocalizations({"zh_CN"}), 9);
    // Differs from findLanguageByCode, which does find row 9 for "zh".
    EXPECT_EQ(languageOfLocalizations({"zh"}), 0) << "Chinese goes by its identifier zh_CN";
    EXPECT_EQ(languageOfLocalizations({}), 0);
}

TEST(Localizations, PreferredAreThoseOfTheFirstFittingLanguage)
{
    const std::vector<Core::String> available = {"French", "de", "fr"};
    using List = std::vector<Core::String>;
    // Nothing fits "it"; "fr_CH" is cut to "fr" and fits both the name and the code, which come
    // back in the bundle's order. The search stops there, so "de" is not added.
    EXPECT_EQ(preferredLocalizations(available, {"it", "fr_CH", "de"}), (List{"French", "fr"}));
    EXPECT_EQ(preferredLocalizations(available, {"de-DE"}), (List{"de"}));
    EXPECT_EQ(preferredLocalizations(available, {"it"}), List{});
    // The code ends at the first underscore or hyphen and is put in lower case.
    EXPECT_EQ(languageCodeOf("pt_BR.UTF-8"), "pt");
    EXPECT_EQ(languageCodeOf("DE-at"), "de");
}

// A bundle folder with localizations, and the user's settings pointed at a
// temporary folder.
class BundleLanguageTest : public ::testing::Test
{
protected:
    // Both folder variables point into the temporary home and the locale variables are cleared, so
    // neither the settings nor the language of the machine running the tests can change a result.
    void SetUp() override
    {
        environment.set("XDG_CONFIG_HOME", home.path() + "/config");
        environment.set("HOME", home.path());
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            environment.clear(name);
    }

    // Needs at least one localization, because the folders created for it are also where notes.txt
    // goes. That plain file is there to show that only .lproj folders are listed.
    Bundle makeBundle(std::initializer_list<const char*> localizations)
    {
        const std::string folder = home.path() + "/Zentrome";
        for (const char* name : localizations)
            std::filesystem::create_directories(folder + "/Contents/Resources/" + name + ".lproj");
        std::ofstream(folder + "/Contents/Resources/notes.txt") << "not a localization";
        return Bundle(folder);
    }

    void writeDefaults(const std::string& content)
    {
        const std::string path = userDefaultsPath();
        // Opening a file for writing does not create its folders, so they have to exist first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << content;
    }

    // A missing file reads as an empty string.
    std::string readDefaults() const
    {
        std::ifstream file(userDefaultsPath());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    Testing::TemporaryFolder home;
    Testing::ScopedEnvironment environment;
};

TEST_F(BundleLanguageTest, BundleListsItsLocalizations)
{
    const Bundle bundle = makeBundle({"fr", "de"});
    // Created as "fr", "de" but expected as "de", "fr", so the order of creation does not matter.
    EXPECT_EQ(bundle.localizations(), (std::vector<Core::String>{"de", "fr"}));
    EXPECT_EQ(bundle.name(), "Zentrome");
    EXPECT_EQ(Bundle(home.path() + "/missing").localizations(), std::vector<Core::String>{});
}

TEST_F(BundleLanguageTest, UserLanguagesOrderTheBundle)
{
    const Bundle bundle = makeBundle({"de", "fr"});
    EXPECT_EQ(preferredLanguageOf(bundle), 0) << "no language set";

    environment.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(preferredLanguageOf(bundle), 2);
    // The bundle has no "it", and "de_AT" fits its "de", so the answer is 1 before "fr" is looked
    // at.
    environment.set("LANGUAGE", "it:de_AT:fr");
    EXPECT_EQ(preferredLanguageOf(bundle), 1) << "LANGUAGE comes before LANG";

    writeDefaults("Other=1\nAppleLanguages=fr-CA,de\n");
    EXPECT_EQ(preferredLanguageOf(bundle), 2) << "the user defaults come first";
}

// The list starts with "fr-FR", which already stands for language 2. The call therefore answers
// false and leaves the file as it was, region included.
TEST_F(BundleLanguageTest, ChosenLanguageAlreadyFirstOnlySetsTheProcessChoice)
{
    // The test program is its own main bundle, so the user defaults are in play.
    writeDefaults("AppleLanguages=fr-FR,de\n");
    EXPECT_FALSE(setPreferredLanguage(2));
    EXPECT_EQ(getPreferredLanguage(), 2);
    EXPECT_EQ(readDefaults(), "AppleLanguages=fr-FR,de\n");
}

TEST_F(BundleLanguageTest, OtherLanguageReplacesTheUserLanguages)
{
    writeDefaults("Other=1\nAppleLanguages=fr,de\n");
    EXPECT_TRUE(setPreferredLanguage(1));
    // The new language replaces the whole list instead of going in front of it, and the unrelated
    // line stays.
    EXPECT_EQ(readDefaults(), "Other=1\nAppleLanguages=de\n");

    // With no file present, one is created. It holds the identifier "zh_CN", not the code "zh",
    // and only its owner may read or write it.
    std::filesystem::remove(userDefaultsPath());
    EXPECT_TRUE(setPreferredLanguage(9));
    EXPECT_EQ(readDefaults(), "AppleLanguages=zh_CN\n");
    EXPECT_EQ(std::filesystem::status(userDefaultsPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The table ends at 49, so both values are out of range and the file must stay untouched.
    EXPECT_FALSE(setPreferredLanguage(50));
    EXPECT_FALSE(setPreferredLanguage(-1));
    EXPECT_EQ(readDefaults(), "AppleLanguages=zh_CN\n");
}

TEST_F(BundleLanguageTest, UnwritableDefaultsAnswerFalse)
{
    // Folders cannot be created under /proc, even by root, so saving fails whoever runs the tests.
    environment.set("XDG_CONFIG_HOME", "/proc/qm-no-such-folder");
    EXPECT_FALSE(setPreferredLanguage(4));
}

} // namespace
} // namespace Quelmarsh::System
