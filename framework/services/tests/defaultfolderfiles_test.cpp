/*
 * Runs every save that falls back on the preferences folder twice in one child process, first with
 * empty application paths and then with a temporary preferences folder. Without the folder each
 * save must fail, log one line and leave the root folder's listing unchanged, and the loads must
 * find nothing. With it, the same saves must succeed and leave a known set of names. The saves run
 * in list order, on which both the expected log and the final listing depend.
 */
#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/services/translatorfiles.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fnewarchive.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;

// Reads one level only, without descending into subfolders. The set sorts the names, so listings
// can be compared whatever order the file system gives.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// In the child: a failed requirement ends it with the reason on stderr.
void require(bool condition, const std::string& what)
{
    // Works by ending the process, so it belongs only in the child; in the test process it would
    // stop the whole run.
    if (condition) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(1);
}

// Every save that places its file in the preferences folder by default.
struct Save
{
    // Used in failure messages only; it isn't the name of a file.
    const char* name;
    std::function<bool()> run;
};

std::vector<Save> everySave()
{
    // Builds an owning array with one string, so releasing the array frees the string too. Each
    // run of the save makes a new one.
    auto array = [] {
        auto* made = new CmArray;
        made->setOwnership(CmContainer::kOwned);
        made->add(new CmString("kept"));
        return made;
    };
    return {
        {"object file", [array] {
             CmArray* object = array();
             const bool saved = FNewArchive::saveObjectFile(u"x", object);
             // Saving doesn't take the object over, so the reference is given up here whether or
             // not the save worked.
             object->release();
             return saved;
         }},
        {"attribute file", [] {
             FAttributes list;
             list.setInt("a", 5);
             return FXmlArchive::saveAttributesFile(u"m", "Test", list, false);
         }},
        {"settings, a file per group (it takes away the one file)", [] {
             // Has to come before the one-file save: as its name says, it removes that file, and
             // the final listing expects both "Defaults" and "Defaults.xml".
             FGlobalDefaultPool pool;
             pool.setPerGroupFiles(true);
             pool.applyAutoSavers();
             pool.getDefaults("G", 0, true)->setInt("k", 1);
             return pool.save();
         }},
        {"settings, one file", [] {
             FGlobalDefaultPool pool;
             pool.applyAutoSavers();
             pool.getDefaults("G", 0, true)->setInt("k", 1);
             return pool.save();
         }},
        {"translation file", [] { return TranslatorFiles::writePreferencesFile(u"t.xml", "<t/>"); }},
    };
}

// A process that never set up its application paths (a library user) knows no
// preferences folder: its saves fail, say so, and leave the root folder alone; its
// loads find nothing. With the paths set up the same saves land in that folder.
TEST(DefaultFolderFilesDeathTest, WithoutAPreferencesFolderSavesFailAndLeaveTheRootAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        Testing::runXmlStartup();
        static Testing::LineRecorder log;
        // Installed before the first save, so that the lines of all the failing saves are caught.
        setGlobalLogWriter(&log);
        // Empty paths stand for a process that never set them up.
        System::replaceApplicationPaths({});
        // Taken before the first save. A path built from an empty folder name would begin at the
        // root, so a stray file would show up as a new name here.
        const std::set<std::string> rootBefore = namesIn("/");

        for (const Save& save : everySave())
            require(!save.run(), std::string(save.name) + " answered true without a preferences folder");
        // Five saves, five lines, in list order. The two settings saves differ in their source:
        // the one with a file per group is refused by the pool itself, the one-file save by the
        // XML archive beneath it.
        require(log.takeTexts() ==
                    std::vector<std::string>{
                        "FNewArchive::saveObjectFile: no preferences folder known, \"x\" not written\n",
                        "FXmlArchive::saveFile: no preferences folder known, \"m\" not written\n",
                        "FGlobalDefaultPool::save: no preferences folder known, \"Defaults\" not written\n",
                        "FXmlArchive::saveFile: no preferences folder known, \"Defaults\" not written\n",
                        "TranslatorFiles::writePreferencesFile: no preferences folder known, \"t.xml\" not "
                        "written\n"},
                "a log line names the missing folder for every save");
        require(namesIn("/") == rootBefore, "the root folder's listing changed");

        CmArray loaded;
        FAttributes list;
        std::string bytes;
        FGlobalDefaultPool pool;
        // The first call that finds something ends the chain, so the message can't tell which one
        // it was.
        require(!FNewArchive::loadObjectFile(u"x", &loaded) && !FNewArchive::fileExists(u"x") &&
                    !FXmlArchive::loadAttributesFile(u"m", "Test", list) && !FXmlArchive::fileExists(u"m") &&
                    !FXmlArchive::makeBackup(u"m") && !pool.load() &&
                    !TranslatorFiles::readPreferencesFile(u"t.xml", bytes),
                "a load found something");
        require(namesIn("/") == rootBefore, "the root folder's listing changed on loading");

        // From here until the child ends, the preferences folder is a real one, and the same list
        // of saves is built and run again.
        Testing::ScopedPreferences preferences;
        for (const Save& save : everySave())
            require(save.run(), std::string(save.name) + " failed with a preferences folder");
        std::string listed;
        for (const std::string& name : namesIn(preferences.prefs("")))
            listed += " " + name;
        // Names come sorted, capitals first. "x" and "m" were given without an extension and
        // gained .bin and .xml; "Defaults" comes from the save with a file per group,
        // "Defaults.xml" from the one-file save.
        require(listed == " Defaults Defaults.xml m.xml t.xml x.bin",
                "the saves land in the preferences folder, which holds" + listed);
        // The array was empty until now, so a count of 1 means that the saved string came back.
        require(FNewArchive::loadObjectFile(u"x", &loaded) && loaded.getCount() == 1, "the object file reads");
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh
