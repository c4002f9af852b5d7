/*
 * Drives the translator's start-up load against real files in a temporary folder and checks which
 * language, texts and process-wide settings come out. The fixture builds that folder and saves the
 * global state. Tests then write "translation.xml" and usually "lang.cfg", make a translator with
 * freshTranslator and call load, loadLanguage or loadFile on it. The files have to be in place
 * before that call. Because a load can also change the process language, the default code page and
 * the pseudo switch, the fixture's destructor puts these back for the next test.
 */
#include "base/codepage.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/pseudolocalization.h"
#include "framework/services/tests/translationtestsupport.h"
#include "framework/services/translatedstring.h"
#include "framework/services/translator.h"
#include "system/info/applicationpaths.h"
#include "system/info/languages.h"
#include "system/info/preferredlanguage.h"
#include "system/info/userdefaults.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;
using Testing::utf8;

// The order of the language entries gives the indexes used below: us 0, de 1, jp 2. The English
// text "Open up" differs from its key "Open" on purpose, so a lookup that returns "Open" proves
// that the key came back and not the English entry. Japanese is listed but has no text.
const std::string kTranslation = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Translation>\n"
                                 "<LanguageTable><language key=\"us\">English</language>"
                                 "<language key=\"de\">Deutsch</language>"
                                 "<language key=\"jp\">Nihongo</language></LanguageTable>\n"
                                 "<StringTable><String Key=\"Open\"><us>Open up</us><de>Oeffnen</de></String>"
                                 "</StringTable>\n"
                                 "</Translation>\n";

// A private world for the start-up load: the user's configuration folder (home of
// "lang.cfg" and of the defaults that the process language rewrites) and a
// Contents folder, both temporary. The application paths, the process language,
// the code page, the pseudo switch and the global translator come back afterwards.
class TranslatorLoadTest : public ::testing::Test
{
protected:
    TranslatorLoadTest()
    {
        // The environment is changed before the application paths are set up, so that the
        // preferences folder, and with it "lang.cfg", lies under the temporary home.
        environment.set("XDG_CONFIG_HOME", home.path() + "/config");
        System::setupApplicationPaths("Quelmarsh Translator Test");
        System::ApplicationPaths paths = System::applicationPaths();
        paths.contentsPath = Core::String(contents().string());
        System::replaceApplicationPaths(paths);
        fs::create_directories(contents());
        // The switch is remembered once it was looked at, so an answer from an earlier test would
        // otherwise hide whether this test's Contents folder has the marker file.
        forgetPseudoLocalizationSwitch();
    }

    ~TranslatorLoadTest() override
    {
        // The members are destroyed only after this body, so the global pointer leaves the test's
        // translators before they are deleted. For the same reason the temporary folder still
        // exists for the defaults file written next.
        Translator::exchangeGlobal(previousGlobal);
        // The process language can only be set again: naming it first in the
        // defaults makes setPreferredLanguage take it as the process's choice.
        writeFile(fs::path(std::string(System::userDefaultsPath())),
                  std::string("AppleLanguages=") + System::languageIdentifier(savedLanguage) + "\n");
        System::setPreferredLanguage(savedLanguage);
        setDefaultEncoding(savedEncoding);
        forgetPseudoLocalizationSwitch();
        System::replaceApplicationPaths(savedPaths);
    }

    fs::path contents() const { return fs::path(home.path()) / "Contents"; }
    fs::path languageFile() const
    {
        return fs::path(std::string(System::applicationPaths().preferencesPath)) / "lang.cfg";
    }

    static void writeFile(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary: it truncates an existing file and is closed at the end of the
        // statement, so the bytes are on disk before a translator reads them.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that can't be opened reads as an empty string, the same as an empty file.
    static std::string readFile(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A translator made in this world, as the global one.
    Translator& freshTranslator()
    {
        // The fixture owns each translator until the test ends, so a reference from an earlier
        // call stays valid after a second call. Growth of the vector moves the pointers, not the
        // translators.
        translators.push_back(std::make_unique<Translator>());
        Translator::exchangeGlobal(translators.back().get());
        return *translators.back();
    }

    // The declaration order matters. The saved values are taken before the constructor body
    // changes anything, and the folder, declared first, is removed last, after the environment and
    // the translators are gone.
    Testing::TemporaryFolder home;
    Testing::ScopedEnvironment environment;
    const System::ApplicationPaths savedPaths = System::applicationPaths();
    const int32 savedLanguage = System::getPreferredLanguage();
    const uint32 savedEncoding = getDefaultEncoding();
    Translator* const previousGlobal = Translator::getGlobal();
    std::vector<std::unique_ptr<Translator>> translators;
};

// "fr" is not in the language table, so the load settles on "us" without texts: the lookup gives
// the key "Open", not "Open up". The table itself stays, with its three entries.
TEST_F(TranslatorLoadTest, UnlistedLanguageFallsBackToEnglishAndDropsTheContextTables)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "fr");
    Translator& translator = freshTranslator();
    translator.load(false);
    EXPECT_STREQ(translator.getCurrentLanguage(), "us");
    EXPECT_FALSE(translator.hasTranslations());
    EXPECT_EQ(utf8(translator.lookup(u"", u"Open")), "Open");
    EXPECT_EQ(translator.getLanguageCount(), 3);
    EXPECT_EQ(getDefaultEncoding(), kCFStringEncodingMacRoman);
}

TEST_F(TranslatorLoadTest, LanguageFileChoosesTheLanguage)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "de");
    Translator& german = freshTranslator();
    german.load(false);
    EXPECT_STREQ(german.getCurrentLanguage(), "de");
    EXPECT_EQ(german.getLanguageIndex(), 1);
    EXPECT_EQ(utf8(german.lookup(u"", u"Open")), "Oeffnen");

    // A one-byte file is ignored: the language stays.
    writeFile(languageFile(), "d");
    Translator& other = freshTranslator();
    // With a null path no texts are read, yet "jp" becomes the current language. That gives the
    // next load a language other than the default to keep.
    other.loadFile("jp", nullptr);
    other.load(false);
    EXPECT_STREQ(other.getCurrentLanguage(), "jp");
}

TEST_F(TranslatorLoadTest, SelectLanguageWritesTwoBytesForTheNextLoad)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "de");
    Translator& translator = freshTranslator();
    translator.load(false);

    // Index 2 is "jp". The call changes the file and the user defaults, but neither the current
    // language nor the loaded texts.
    translator.selectLanguage(2);
    EXPECT_EQ(readFile(languageFile()), "jp");
    // The mask keeps the nine permission bits, so the comparison demands read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(fs::status(languageFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(languageFile().string() + ".new"));
    EXPECT_STREQ(translator.getCurrentLanguage(), "de") << "the choice waits for the next load";
    EXPECT_EQ(utf8(translator.lookup(u"", u"Open")), "Oeffnen");
    // The 3 is a system language number, not a table index: the table ends at 2.
    EXPECT_NE(readFile(fs::path(std::string(System::userDefaultsPath()))).find(System::languageIdentifier(3)),
              std::string::npos)
        << "the system services were told";

    // The file is set back to "de" first, so that a write by either of the next two calls would
    // show.
    writeFile(languageFile(), "de");
    translator.selectLanguage(1); // the current language: nothing is written
    translator.selectLanguage(7); // no such entry
    EXPECT_EQ(readFile(languageFile()), "de");

    // After load(true) a selection writes nothing, even though the table has been given an entry.
    Translator& disabled = freshTranslator();
    disabled.load(true);
    disabled.addLanguage("fr", u"Fran\u00e7ais");
    disabled.selectLanguage(0);
    EXPECT_EQ(readFile(languageFile()), "de");
}

// One load has to move three things together: the translator's language, the process language and
// the default code page, which is Mac Roman after the fallback to "us".
TEST_F(TranslatorLoadTest, JapaneseSwitchesTheDefaultCodePage)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "jp");
    // The user's first language is Japanese already, so the process takes it at once.
    writeFile(fs::path(std::string(System::userDefaultsPath())),
              std::string("AppleLanguages=") + System::languageIdentifier(System::kJapanese) + "\n");
    Translator& translator = freshTranslator();
    translator.load(false);
    EXPECT_STREQ(translator.getCurrentLanguage(), "jp");
    EXPECT_EQ(System::getPreferredLanguage(), System::kJapanese);
    EXPECT_EQ(getDefaultEncoding(), kCFStringEncodingShiftJIS_X0213);
}

TEST_F(TranslatorLoadTest, MissingOrEmptyFileFallsBackToTheResource)
{
    struct Resources : Resource::IManager, Core::ITProvider<Resource::IManager>
    {
        // The default member initializers run before this body, so "saved" holds the earlier
        // provider by the time it is replaced. The destructor stores it back, since the slot would
        // otherwise point to a dead local object.
        Resources() { Core::setProvider<Resource::IManager>(*this); }
        ~Resources() override { Core::ProviderSlot<Resource::IManager>::provider.store(saved); }
        Resource::Found getResource(const Core::String& name, int32 flags) override
        {
            // Name and flags are joined, so "translation.xml/0" stands for a request with flags 0.
            // The empty result means that nothing was found.
            asked.push_back(std::string(name) + "/" + std::to_string(flags));
            return {};
        }
        Resource::IManager* component() override { return this; }
        std::vector<std::string> asked;
        Core::ITProvider<Resource::IManager>* saved = Core::ProviderSlot<Resource::IManager>::provider.load();
    } resources;

    freshTranslator().load(false);
    writeFile(contents() / "translation.xml", "");
    freshTranslator().load(false);
    writeFile(contents() / "translation.xml", kTranslation);
    freshTranslator().load(false);
    // Three loads leave two requests: the missing file and the empty one each ask for the
    // resource, the file with content does not.
    EXPECT_EQ(resources.asked, (std::vector<std::string>{"translation.xml/0", "translation.xml/0"}));
}

TEST_F(TranslatorLoadTest, LoadLanguageSkipsTheLanguageFileAndTheCheck)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "jp");
    Translator& translator = freshTranslator();
    // "lang.cfg" names "jp", so getting "de" shows that the argument decides. The result tells
    // whether there are texts: "fr" gives false and is not replaced by English.
    EXPECT_TRUE(translator.loadLanguage("de"));
    EXPECT_STREQ(translator.getCurrentLanguage(), "de");
    EXPECT_EQ(utf8(translator.lookup(u"", u"Open")), "Oeffnen");
    EXPECT_FALSE(freshTranslator().loadLanguage("fr")) << "no French texts";
}

TEST_F(TranslatorLoadTest, LoadFileReadsTheGivenFile)
{
    // The file lies outside Contents and has another name, so the texts can only come from the
    // path that is passed.
    const fs::path file = fs::path(home.path()) / "texts.xml";
    writeFile(file, kTranslation);
    Translator& translator = freshTranslator();
    IPtr<FNPath> path = owned(FNPath::newFromUtf8(file.string()));
    EXPECT_TRUE(translator.loadFile("de", path));
    EXPECT_EQ(utf8(translator.lookup(u"", u"Open")), "Oeffnen");

    IPtr<FNPath> missing = owned(FNPath::newFromUtf8(file.string() + ".missing"));
    EXPECT_FALSE(translator.loadFile("de", missing));
    EXPECT_FALSE(translator.loadFile("de", nullptr));
}

TEST_F(TranslatorLoadTest, WithoutTheMarkerFileThePseudoLanguageIsNotOffered)
{
    writeFile(contents() / "translation.xml", kTranslation);
    writeFile(languageFile(), "xx");
    Translator& translator = freshTranslator();
    translator.load(false);
    EXPECT_FALSE(isPseudoLocalizationEnabled());
    EXPECT_STREQ(translator.getCurrentLanguage(), "us");
    EXPECT_EQ(translator.getLanguageCount(), 3);

    // Unless the data lists it.
    std::string withPseudo = kTranslation;
    // A replacement of length 0 inserts the entry before the closing tag, which makes "xx" the
    // fourth language.
    withPseudo.replace(withPseudo.find("</LanguageTable>"), 0, "<language key=\"xx\">Test</language>");
    writeFile(contents() / "translation.xml", withPseudo);
    Translator& listed = freshTranslator();
    listed.load(false);
    EXPECT_STREQ(listed.getCurrentLanguage(), "xx");
    // Being the current language is not enough for pseudo mode: without the marker file "xx" is
    // handled as a listed language like the others.
    EXPECT_FALSE(isPseudoModeActive());
}

TEST_F(TranslatorLoadTest, WithTheMarkerFileEveryTextShowsItsPseudoForm)
{
    writeFile(contents() / "translation.xml", kTranslation);
    // The file is empty because its presence alone turns the switch on.
    writeFile(contents() / "PSEUDO_LOCALIZATION", "");
    writeFile(languageFile(), "xx");
    Translator& translator = freshTranslator();
    translator.load(false);
    EXPECT_TRUE(isPseudoLocalizationEnabled());
    // This one is an ASSERT because index 3 is read next. The pseudo language comes after the
    // three from the data.
    ASSERT_EQ(translator.getLanguageCount(), 4);
    EXPECT_STREQ(translator.getLanguageCode(3), "xx");
    EXPECT_EQ(utf8(translator.getLanguageName(3)), "Pseudolocalization");
    EXPECT_STREQ(translator.getCurrentLanguage(), "xx");
    EXPECT_TRUE(isPseudoModeActive());

    // Every language child replaces the entry: the last ("de") leaves the key's form.
    EXPECT_EQ(std::u16string(translator.lookup(u"", u"Open")), u"[\u00d2p\u00e8\u00e8nn]");
    // "Save" has no entry in the data, so its form is made from the key: brackets around it, and a
    // and e each accented and doubled. The global translator set by freshTranslator serves this
    // string.
    const TranslatedString save(u"Save");
    EXPECT_EQ(std::u16string(save.get()), u"[S\u00e0\u00e0v\u00e8\u00e8]");

    // The switch holds for the process once it was looked at.
    fs::remove(contents() / "PSEUDO_LOCALIZATION");
    EXPECT_TRUE(isPseudoLocalizationEnabled());
}

} // namespace
} // namespace Quelmarsh
