/*
 * Checks how musical attributes are filled in from the words of a file path. The first tests cover
 * the text helpers: a path becomes a search text, a vocabulary name becomes words, and a word is
 * looked for in the text. Next, PathInfoMigration runs over a small vocabulary written to a
 * bundle, on a medium held both as an attribute set and as a raw value list, whose results differ
 * in a few places. The remaining tests cover vocabulary lists that are absent or broken, the
 * setting that registers the migration, the process-wide migrator and use from several threads.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "media/content/documents/attributemigratorimp.h"
#include "media/content/documents/charactermigration.h"
#include "media/content/documents/pathinfomigration.h"
#include "media/content/documents/pathwords.h"
#include "media/content/documents/pulsewickmigration.h"
#include "media/content/documents/tests/migrationtestsupport.h"
#include "media/content/documents/tests/vocabularytestsupport.h"
#include "media/content/documents/vocabularylist.h"
#include "media/model/server/unode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::NamedTexts;
using Testing::TwoForms;
using Testing::VocabularyBundle;
using Testing::vocabularyDocument;
using Testing::VocabularyNode;

TEST(PathWords, SearchTextBlanksUnderscoresAndLowersAsciiOnly)
{
    EXPECT_EQ(searchTextOf("/Lib/Hard_Rock/A_B.WAV"), "/lib/hard rock/a b.wav");
    // The bytes of the capital \xC3\x84 stay as they are while ASCII letters are lowered, so a
    // path and a word differing in the case of such a letter do not meet.
    EXPECT_EQ(searchTextOf("/\xC3\x84rger/\xC3\xA4"), "/\xC3\x84rger/\xC3\xA4");
}

TEST(PathWords, WordsAreDistinctLetterRunsWithTheirExpansions)
{
    // Expansions come after the words of the name itself, and a repeated word is dropped: "A-Team
    // 2 a" gives a and team, then analog for the a. Digits and the bytes of non-ASCII letters end
    // a run, which leaves "ber" in the fifth name. That literal is split in two because b and e
    // are hex digits and would be taken into the escape before them.
    const struct
    {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"E Piano", {"e", "piano", "electric", "electronic"}},
        {"Analog Synth", {"analog", "synth"}},
        {"A-Team 2 a", {"a", "team", "analog"}},
        {"Drum'n'Bass Drum", {"drum", "n", "bass"}},
        {"\xC3\x9C"
         "ber Bass",
         {"ber", "bass"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchWordsOf(c.name), c.words) << c.name;
}

TEST(PathWords, AWordMatchesOnlyWhereItFirstStandsAlone)
{
    // The first occurrence alone is judged: in "/x/basses/bass/a.wav" it lies inside "basses", so
    // the later bass does not count. A neighbour that is a digit or a non-ASCII byte leaves the
    // word standing alone. "analog" and "digital" rule each other out when both stand alone in the
    // text, in either order, while "digitalis" does not disturb "analog".
    const struct
    {
        const char* searchText;
        const char* word;
        bool matches;
    } cases[] = {
        {"/x/bass/a.wav", "bass", true},
        {"bass", "bass", true},
        {"/x/basses/bass/a.wav", "bass", false},
        {"/x/contrabass/a.wav", "bass", false},
        {"/x/bass2/a.wav", "bass", true},
        {"/x/b\xC3\xA4ss bass\xC3\xA4/", "bass", true},
        {"/x/analog synth/a.wav", "analog", true},
        {"/x/digital/analog synth/a.wav", "analog", false},
        {"/x/analog synth/digital", "analog", false},
        {"/x/digitalis/analog/a.wav", "analog", true},
        {"/x/analog/digital/a.wav", "digital", false},
        {"/x/digital/a.wav", "digital", true},
        {"/x/dark mood/a.wav", "dark mood", true},
        {"/x/dark moods/a.wav", "dark mood", false},
        {"/x/a.wav", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordMatches(c.searchText, c.word), c.matches) << c.searchText << " / " << c.word;
}

// The vocabulary of the migration tests.
struct TestVocabulary
{
    TestVocabulary()
    {
        // The style list written out in full, as the shipped files are.
        bundle.write("stylelist", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<stylelist>\n"
                                  "   <string name=\"String\" value=\"root\"/>\n"
                                  "   <list name=\"Children\" type=\"obj\">\n"
                                  "      <obj class=\"UNode\" ID=\"1\">\n"
                                  "         <string name=\"String\" value=\"Guitar Music\"/>\n"
                                  "         <list name=\"Children\" type=\"obj\">\n"
                                  "            <obj class=\"UNode\" ID=\"2\">\n"
                                  "               <string name=\"String\" value=\"Rock\"/>\n"
                                  "            </obj>\n"
                                  "         </list>\n"
                                  "      </obj>\n"
                                  "   </list>\n"
                                  "</stylelist>\n");
        // Bass has no children and Synths has two that share the word synth. The instrument tests
        // rely on this shape and on the order of the entries.
        bundle.write("typelist", vocabularyDocument(
                                     "typelist", {{"Keys", {{"E Piano", {}}}},
                                                  {"Bass", {}},
                                                  {"Synths", {{"Analog Synth", {}}, {"Synth Lead", {}}}}}));
        // Warm is both an entry and a word of its child, so one path word can select both levels.
        bundle.write("propertylist",
                     vocabularyDocument("propertylist", {{"Bright", {}}, {"Warm", {{"Warm Pad", {}}}}}));
        bundle.write("moodlist", vocabularyDocument("moodlist", {{"Dark", {}}, {"Calm", {}}}));
        bundle.write("articulationlist", vocabularyDocument("articulationlist", {{"Legato", {}}}));
    }

    // Members are initialised in this order, and lists needs the bundle. The constructor body
    // writes the files only after lists exists, which works because a list is read when it is
    // first asked for.
    VocabularyBundle bundle;
    VocabularyList lists{bundle.bundle()};
};

class PathInfoMigrationTest : public ::testing::Test
{
protected:
    // Both forms must agree on the answer.
    bool runBoth(TwoForms& medium)
    {
        // Compares the answers and returns one of them, so it suits only media that both forms
        // change or both leave alone. The values have to be checked separately.
        const bool setAnswer = migration.migrate(*medium.set);
        EXPECT_EQ(migration.migrate(medium.list, medium.records.lookup()), setAnswer);
        return setAnswer;
    }

    // Has to stay before migration, which is built from its lists.
    TestVocabulary vocabulary;
    PathInfoMigration migration{vocabulary.lists};
};

TEST_F(PathInfoMigrationTest, FillsTheStyleAndTheMatchingListsFromThePath)
{
    // The underscore in Hard_Rock becomes a blank, which lets "rock" stand alone and match the
    // style node.
    TwoForms medium(NamedTexts{{"FilePath", "/Samples/Hard_Rock/bright warm pad dark legato.wav"}});
    EXPECT_TRUE(migration.migrate(*medium.set));
    EXPECT_TRUE(migration.migrate(medium.list, medium.records.lookup()));

    // The two forms differ in MusicalStyle: the set receives the parent of the style as a value of
    // its own, while the raw list gets the sub style only. No word of the type list is in the
    // path, so instrument and category stay empty.
    const struct
    {
        const char8* attribute;
        std::string setValue;
        std::string rawValue;
    } expected[] = {
        {"MusicalSubStyle", "Guitar Music|Rock", "Guitar Music|Rock"},
        {"MusicalStyle", "Guitar Music", "-"},
        {"MusicalInstrument", "-", "-"},
        {"MusicalCategory", "-", "-"},
        // Each node before its children, the children from the last to the first.
        {"MusicalProperties", "Warm|Warm Pad|Bright", "Warm|Warm Pad|Bright"},
        {"MusicalMoods", "Dark", "Dark"},
        {"MusicalArticulations", "Legato", "Legato"},
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(medium.setValue(e.attribute), e.setValue) << e.attribute;
        EXPECT_EQ(medium.rawValue(e.attribute), e.rawValue) << e.attribute;
    }
    // Starts at 99 so that the 0 must have been written by getFlags.
    uint32 flags = 99;
    medium.set->getFlags("MusicalSubStyle", flags);
    EXPECT_EQ(flags, 0u);
}

TEST_F(PathInfoMigrationTest, TheBestInstrumentScoresItsWordsAndTenTimesItsParents)
{
    // In the first path two words of "Analog Synth" match and one of "Synth Lead". Siblings are
    // visited from the last to the first, which is why "Synth Lead" wins the tie in the second. In
    // the third, "electric" comes from the expansion of the e in "E Piano", and the parent Keys
    // matches as well. Bass is at the top level, so there is no parent to serve as category.
    const struct
    {
        const char* path;
        std::string instrument;
        std::string category;
    } cases[] = {
        {"/x/analog synth/a.wav", "Synths|Analog Synth", "Synths"},
        // With "digital" on its own "analog" scores nothing: a tie, and the node
        // visited first stays.
        {"/x/digital/analog synth/a.wav", "Synths|Synth Lead", "Synths"},
        {"/x/electric keys/ep.wav", "Keys|E Piano", "Keys"},
        {"/x/bass/a.wav", "Bass", "-"},
        {"/x/basses/bass/a.wav", "-", "-"},
    };
    for (const auto& c : cases)
    {
        TwoForms medium(NamedTexts{{"FilePath", c.path}});
        // The answer is not used, since the last path changes nothing; the two values are checked
        // instead.
        migration.migrate(*medium.set);
        EXPECT_EQ(medium.setValue("MusicalInstrument"), c.instrument) << c.path;
        EXPECT_EQ(medium.setValue("MusicalCategory"), c.category) << c.path;
    }
}

TEST_F(PathInfoMigrationTest, ARawListGainsTheInstrumentWithTheFilePathsDeclaration)
{
    TwoForms medium(NamedTexts{{"Title", "t"}, {"FilePath", "/x/analog synth/a.wav"}});
    EXPECT_TRUE(migration.migrate(medium.list, medium.records.lookup()));
    const auto filePath = findRawValueByName(medium.list, "FilePath");
    const auto instrument = findRawValueByName(medium.list, "MusicalInstrument");
    ASSERT_TRUE(instrument);
    // Compares pointers: the new value shares the declaration of the path and does not get a copy.
    EXPECT_EQ(instrument->param, filePath->param);
    // rawListOf numbers the flags from 1, so FilePath as the second value has 2, and the
    // instrument takes over that 2.
    EXPECT_EQ(instrument->flags, filePath->flags);
    EXPECT_STREQ(instrument->value.getString8(), "Synths|Analog Synth");
    // As with the style, the raw list does not receive the parent as a value of its own.
    EXPECT_FALSE(findRawValueByName(medium.list, "MusicalCategory"));
}

TEST_F(PathInfoMigrationTest, PresentTargetsStayAndTheOthersAreStillFilled)
{
    TwoForms medium(NamedTexts{{"FilePath", "/x/analog synth/dark.wav"}, {"MusicalInstrument", "Organ"}});
    // The answer is true because of the mood alone; the instrument present beforehand is left as
    // it is.
    EXPECT_TRUE(runBoth(medium));
    EXPECT_EQ(medium.setValue("MusicalInstrument"), "Organ");
    // A present instrument also keeps the category from being filled, so no "Synths" is put beside
    // "Organ".
    EXPECT_EQ(medium.setValue("MusicalCategory"), "-");
    EXPECT_EQ(medium.setValue("MusicalMoods"), "Dark");
    EXPECT_EQ(medium.rawValue("MusicalInstrument"), "Organ");
    EXPECT_EQ(medium.rawValue("MusicalMoods"), "Dark");
}

TEST_F(PathInfoMigrationTest, ChangesNothingWithoutAUsablePath)
{
    // The first two paths start with a scheme instead of a file system root, and their words are
    // ignored although "dark" would match. The third is empty, the fourth medium has its path
    // under another name, and the last path has no word of the vocabulary.
    for (const NamedTexts& values :
         {NamedTexts{{"FilePath", "qyxsound://0123/analog synth/dark.wav"}},
          NamedTexts{{"FilePath", "vfs:/x/dark.wav"}}, NamedTexts{{"FilePath", ""}},
          NamedTexts{{"Title", "/x/dark.wav"}}, NamedTexts{{"FilePath", "/x/silence.wav"}}})
    {
        TwoForms medium(values);
        EXPECT_FALSE(migration.migrate(*medium.set)) << values.front().second;
        EXPECT_FALSE(migration.migrate(medium.list, medium.records.lookup())) << values.front().second;
        // Each medium starts with one value, so a count of 1 shows that nothing was added, not
        // even an empty value.
        EXPECT_EQ(medium.set->count(), 1);
        EXPECT_EQ(medium.list.size(), 1u);
    }
}

TEST_F(PathInfoMigrationTest, ReadsThePathObjectOfAnAttributeSet)
{
    // Here FilePath holds a path object and not a text, and the words have to be taken from the
    // object.
    IPtr<FNPath> path = owned(FNPath::fromNativePath(u"/x/Calm_Legato/a.wav", kPathFile));
    IPtr<PAttributes> set = owned(new PAttributes);
    // The variant hands its own reference over; the set keeps what it needs.
    path->addRef();
    set->set("FilePath", FVariant(static_cast<FUnknown*>(path->asInterface()), true), 0);
    EXPECT_TRUE(migration.migrate(*set));
    FVariant moods;
    ASSERT_EQ(set->get("MusicalMoods", moods), kResultOk);
    EXPECT_EQ(Testing::textOf(moods), "Calm");

    // A number is neither text nor a path object, and the migration answers false without touching
    // it.
    IPtr<PAttributes> other = owned(new PAttributes);
    other->set("FilePath", FVariant(int64(7)), 0);
    EXPECT_FALSE(migration.migrate(*other));
}

TEST(PathInfoMigration, GoesWithoutTheListsItCannotLoad)
{
    // The bundle starts without any list, so the first run has no words to look for and changes
    // nothing.
    VocabularyBundle bundle;
    VocabularyList lists(bundle.bundle());
    PathInfoMigration migration(lists);
    TwoForms medium(NamedTexts{{"FilePath", "/x/dark.wav"}});
    EXPECT_FALSE(migration.migrate(*medium.set));

    // A broken list stays unavailable; one that appears later is loaded then.
    bundle.write("moodlist", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<moodlist>\n   <list name=");
    // The file ends in the middle of an element, so no list comes of it. The failure is not
    // remembered: after the file is rewritten, the next request reads it again.
    EXPECT_EQ(lists.get("moodlist"), nullptr);
    bundle.write("moodlist", vocabularyDocument("moodlist", {{"Dark", {}}}));
    // The same migration object now succeeds, so it does not hold on to a list that was missing
    // earlier either.
    EXPECT_TRUE(migration.migrate(*medium.set));
    EXPECT_EQ(medium.setValue("MusicalMoods"), "Dark");
    EXPECT_EQ(lists.get("typelist"), nullptr);
    EXPECT_NE(lists.get("moodlist"), nullptr);
    // Two requests give the same pointer: once loaded, a list is kept and not read again.
    EXPECT_EQ(lists.get("moodlist"), lists.get("moodlist"));
}

TEST(PathInfoMigration, IsRegisteredOnlyWhenTheSettingsAskForIt)
{
    // A missing file, an absent entry and the value 0 all leave the migration out. The log line is
    // written in each case and tells which way it went.
    const struct
    {
        const char* settings; // null: no settings file
        size_t migrations;
        std::string line;
    } cases[] = {
        {nullptr, 2, "Migrate path info:0\n"},
        {"", 2, "Migrate path info:0\n"},
        {"   <int name=\"MigratePathInfo\" value=\"0\"/>\n", 2, "Migrate path info:0\n"},
        {"   <int name=\"MigratePathInfo\" value=\"1\"/>\n", 3, "Migrate path info:1\n"},
    };
    for (const auto& c : cases)
    {
        // Must exist before registerMigrations, which reads the setting; it gives each case a
        // preferences folder of its own.
        Quelmarsh::Testing::ScopedPreferences preferences;
        if (c.settings)
        {
            std::filesystem::create_directories(preferences.prefs(""));
            std::ofstream(preferences.prefs("Defaults.xml"))
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Defaults>\n"
                << c.settings << "</Defaults>\n";
        }
        Quelmarsh::Testing::LineRecorder log;
        AttributeMigratorImp migrator(&log);
        AttributeMigratorImp::registerMigrations(migrator);
        EXPECT_EQ(log.takeTexts(), std::vector<std::string>{c.line});
        // Ends the test on a wrong count, because the positions read below depend on it.
        ASSERT_EQ(migrator.countMigrations(), c.migrations);
        // The order is part of the check: the character migration runs first, the path migration
        // second if it is there, and the Pulsewick one last.
        EXPECT_TRUE(dynamic_cast<const CharacterMigration*>(&migrator.migrationAt(0)));
        if (c.migrations == 3)
        {
            EXPECT_TRUE(dynamic_cast<const PathInfoMigration*>(&migrator.migrationAt(1)));
        }
        EXPECT_TRUE(dynamic_cast<const PulsewickMigration*>(&migrator.migrationAt(c.migrations - 1)));
    }
}

TEST(AttributeMigratorImp, TheProcessWideMigratorIsMadeOnceWithTheFirstLogWriter)
{
    // Outlives the process-wide migrator, which holds it until the process ends.
    static Quelmarsh::Testing::LineRecorder firstLog;
    // Declared as a local, so nothing that lives on may keep it; the reference count below proves
    // that.
    Quelmarsh::Testing::LineRecorder laterLog;
    Quelmarsh::Testing::ScopedPreferences preferences;
    // This has to be the first request for the migrator in the process. Had another test asked
    // earlier, its log writer would be in place and the checks below would fail.
    AttributeMigrator& migrator = AttributeMigratorImp::instanceFor(&firstLog);
    EXPECT_EQ(&AttributeMigratorImp::instance(), &migrator);
    EXPECT_EQ(&AttributeMigratorImp::instanceFor(&laterLog), &migrator);
    EXPECT_EQ(migrator.getLogWriter(), &firstLog);
    // Registration happens once, while the migrator is being made, so there is a single line
    // although it was requested three times.
    EXPECT_EQ(firstLog.takeTexts(), std::vector<std::string>{"Migrate path info:0\n"});
    // The count is still the object's own 1, so the ignored writer was not retained.
    EXPECT_EQ(laterLog.references.load(), 1u);

    // Shows that the shared migrator has working migrations and not just an address: the character
    // "Mono" becomes the property "Monophonic".
    TwoForms medium(NamedTexts{{"MusicalCharacter", "Mono"}});
    EXPECT_TRUE(migrator.migrate(*medium.set));
    EXPECT_EQ(medium.setValue("MusicalProperties"), "Monophonic");
}

TEST(PathInfoMigration, ThreadsLoadTheListsAndFillTheWordCacheAtOnce)
{
    TestVocabulary vocabulary;
    // Nothing has asked for a list yet, so the threads below meet on the first load as well as on
    // the word cache.
    PathInfoMigration migration(vocabulary.lists);
    constexpr int kThreads = 4;
    constexpr int kMediaPerThread = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Each thread takes its own number by value and shares the migration and the counter by
    // reference.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&migration, &wrong, t]
            {
                for (int i = 0; i < kMediaPerThread; ++i)
                {
                    // Every medium is local to its thread. The thread number changes the path but
                    // adds no word, so the expected instrument is the same for all.
                    TwoForms medium(
                        NamedTexts{{"FilePath", "/x/analog synth/warm dark " + std::to_string(t) + ".wav"}});
                    // The form alternates with i + t: in the same round, threads 0 and 2 use one
                    // form while 1 and 3 use the other, so both ways in run side by side.
                    const bool changed = (i + t) % 2
                                             ? migration.migrate(*medium.set)
                                             : migration.migrate(medium.list, medium.records.lookup());
                    const std::string instrument = (i + t) % 2 ? medium.setValue("MusicalInstrument")
                                                               : medium.rawValue("MusicalInstrument");
                    if (!changed || instrument != "Synths|Analog Synth") ++wrong;
                }
            });
    // Joining comes before the check and before the shared objects go out of scope, so the counter
    // covers all 100 media.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace Quelmarsh::QmMedia
