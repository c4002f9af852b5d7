/*
 * Puts the scan states through files written by hand, idle saves, shutdown and scans, and compares
 * the outcome as entries or as raw bytes. A case writes the state file or its backup with
 * writeEntries, lets a ScanStates load them, and reads the list back with entriesOf or listBytes.
 * Some cases make a ScanStates of their own; the idle, termination, guard and injector cases use
 * the one the facade hands out, because there the facade or a helper finds it by itself. Order
 * matters: files are written before load, and a clock is put in place before the facade makes its
 * states.
 */
#include "base/fvariant.h"
#include "cm/cmlinkedlist.h"
#include "framework/streams/fnewarchive.h"
#include "media/database/mediabase.h"
#include "media/model/browsestates.h"
#include "media/model/iattributes.h"
#include "media/model/proxymedium.h"
#include "media/service/pdatabasescanstatesinjector.h"
#include "media/service/scanstateguard.h"
#include "media/service/tests/scanstates_testsupport.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"

#include <gtest/gtest.h>

// The scan-state file, the saver, the end of life and the facade's use of the scan
// states. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using ScanStatesFile = ScanStatesTest;

// A clock the case moves by hand, for every instance made after it is put in place.
class ManualClock
{
public:
    ManualClock()
    {
        // The default reaches instances made from here on, so the cases that move the clock
        // construct it before they call activateService.
        ScanStates::setDefaultClock([this] { return now.load(); });
    }
    // An empty function takes the lambda out again; it captures this and must not be handed to an
    // instance made after the clock is gone.
    ~ManualClock() { ScanStates::setDefaultClock({}); }
    void set(uint64 milliseconds) { now = milliseconds; }

private:
    // Atomic, so that a reading on another thread cannot race with set. The start value is the
    // time of the first change in a case that does not call set before its states are loaded.
    std::atomic<uint64> now{1000000};
};

// Writes a scan-state file without going through ScanStates, so a case can store entries that load
// is expected to drop. Each pair becomes one PathState, in the order given. The ASSERT at the end
// leaves this helper alone: the calling case records the failure but runs on.
void writeEntries(const char16* name, std::initializer_list<std::pair<std::string, int32>> entries)
{
    CmOrderedArray array;
    // The array owns the PathState objects added below, so nothing here deletes them.
    array.setOwnership(CmContainer::kOwned);
    for (const auto& [text, state] : entries)
    {
        // An empty text gives an entry with an empty folder path, built by the constructor instead
        // of being parsed; the clean-up case needs one.
        auto path = owned(text.empty() ? new FNPath(kPathFolder) : FNPath::newFolderFromUtf8(text));
        array.add(new PathState(path->asInterface(), state));
    }
    ASSERT_TRUE(FNewArchive::saveObjectFile(name, &array));
}

TEST_F(ScanStatesFile, WithoutAFileTheStatesStartEmptyWithTheVolumesExcluded)
{
    activateService();
    auto states = owned(new ScanStates(nullptr));
    states->load();
    // The states still count as initial although the list is not empty: the one entry was made by
    // load and not read from a file.
    EXPECT_TRUE(states->isInitial());
    EXPECT_EQ(entriesOf(*states), (Entries{{"/Volumes", kExcluded}}));
    // The folder has no entry of its own. It reads kExcluded because the entry for "/Volumes"
    // above it covers it.
    EXPECT_EQ(states->getScanState(asPath(folder("/Volumes/Stick/Loops"))), kExcluded);
}

TEST_F(ScanStatesFile, ACorruptFileFallsBackToTheBackup)
{
    const std::string kept = tree() + "/kept";
    writeEntries(ScanStates::kBackupFileName, {{kept, kCompletelyScanned}});
    writeEntries(ScanStates::kFileName, {});
    // The main file is first written as a good archive, so that stateFile can find it, and then
    // cut to zero and filled with plain text. Load finds a file it cannot read, and only the
    // backup holds the kept folder.
    std::ofstream(stateFile("scannedFolders3"), std::ios::binary | std::ios::trunc) << "not an archive";

    auto states = owned(new ScanStates(nullptr));
    states->load();
    EXPECT_FALSE(states->isInitial());
    EXPECT_EQ(entriesOf(*states), (Entries{{kept, kCompletelyScanned}}));
    // An empty result from stateFile means the file is not there. The backup has been used up, and
    // the next check shows that the main file now holds the loaded list.
    EXPECT_TRUE(stateFile("scannedFolders3_BAK").empty());
    EXPECT_EQ(fileBytes(stateFile("scannedFolders3")), listBytes(*states)) << "the backup became the file";
}

// The local database of the facade, made anew (fresh) or found on disk; the
// scan-state files are written before the scan states are made.
void loadBesideTheLocalDatabase(bool fresh, const std::string& kept)
{
    // The first MediaBase to open makes the local database on disk and therefore reports it as
    // new. It is released at the end of this block, and the facade's MediaBase then finds a
    // database that already exists.
    if (!fresh)
    {
        // A database of an earlier run.
        auto earlier = owned(new MediaBase);
        ASSERT_TRUE(earlier->openDatabases());
        ASSERT_TRUE(earlier->isLocalDatabaseNew());
    }
    // The two files give the same folder different states, so the loaded entry tells which one was
    // read: kCompletelyScanned comes from the main file, kPartiallyScanned from the backup.
    writeEntries(ScanStates::kFileName, {{kept, kCompletelyScanned}});
    writeEntries(ScanStates::kBackupFileName, {{kept, kPartiallyScanned}});
    MediaBase* base = VarnholdInstance::instance()->getMediaBase();
    ASSERT_NE(base, nullptr);
    // The cases below rest on this answer, so a database of the wrong kind has to show up here and
    // not as a puzzling list later.
    ASSERT_EQ(base->isLocalDatabaseNew(), fresh);
}

TEST_F(ScanStatesFile, AFreshLocalDatabaseDropsTheFilesBeforeTheyAreRead)
{
    activateService();
    const std::string kept = tree() + "/kept";
    loadBesideTheLocalDatabase(true, kept);
    auto states = owned(new ScanStates(nullptr));
    states->load();
    EXPECT_TRUE(states->isInitial());
    // The same list as for a start without files. Had either file been read, the kept folder would
    // be in it.
    EXPECT_EQ(entriesOf(*states), (Entries{{"/Volumes", kExcluded}}));
    EXPECT_TRUE(stateFile("scannedFolders3").empty());
    EXPECT_TRUE(stateFile("scannedFolders3_BAK").empty());
}

TEST_F(ScanStatesFile, AKnownLocalDatabaseKeepsTheFilesAndIsNeverShown)
{
    activateService();
    const std::string kept = tree() + "/kept";
    loadBesideTheLocalDatabase(false, kept);
    auto states = owned(new ScanStates(nullptr));
    states->load();
    EXPECT_FALSE(states->isInitial());
    // The main file's state wins over the backup's kPartiallyScanned. A list that came from a file
    // does not get the "/Volumes" entry added either, or there would be two entries here.
    EXPECT_EQ(entriesOf(*states), (Entries{{kept, kCompletelyScanned}}));

    CmLinkedList files;
    files.setOwnership(CmContainer::kOwned);
    VarnholdInstance::instance()->getMediaBase()->getDatabaseFiles(files);
    // The database and its journal, in that order; the name check after the loop depends on it.
    ASSERT_EQ(files.getCount(), 2);
    std::vector<std::string> names;
    for (const CmLinkedList::Node* node = files.getHead(); node; node = node->next)
    {
        auto* file = static_cast<FPath*>(node->element);
        names.push_back(file->toUtf8String());
        auto copy = owned(FNPath::newFromUtf8(names.back()));
        EXPECT_FALSE(states->isBrowsable(copy->asInterface(), BrowseStates::kSkipDiskChecks)) << names.back();
    }
    EXPECT_EQ(names[1], names[0] + "-journal");
    // The counter-check with the same flag: an ordinary folder is shown, so the refusals in the
    // loop come from the paths and not from kSkipDiskChecks.
    EXPECT_TRUE(states->isBrowsable(asPath(folder(makeFolder("shown"))), BrowseStates::kSkipDiskChecks));
}

TEST_F(ScanStatesFile, TheCleanUpDropsEmptyPathsAndPlainEntriesBelowCompleteOnes)
{
    const std::string done = tree() + "/done";
    const std::string flagged = tree() + "/flagged";
    // Seven entries go in and five stay. The empty path goes, and so does done/plain, since its
    // completely scanned parent already covers it. done/off is excluded and done/marked carries
    // the flag, so both say something the parent does not. flagged is complete but carries
    // kPartiallyExcludedFlag itself, and that is enough to keep flagged/plain below it.
    writeEntries(ScanStates::kFileName, {{"", kNotScanned},
                                         {done, kCompletelyScanned},
                                         {done + "/plain", kPartiallyScanned},
                                         {done + "/off", kExcluded},
                                         {done + "/marked", kNotScanned | kPartiallyExcludedFlag},
                                         {flagged, kCompletelyScanned | kPartiallyExcludedFlag},
                                         {flagged + "/plain", kNotScanned}});
    auto states = owned(new ScanStates(nullptr));
    states->load();
    EXPECT_EQ(entriesOf(*states), (Entries{{done, kCompletelyScanned},
                                           {done + "/off", kExcluded},
                                           {done + "/marked", kNotScanned | kPartiallyExcludedFlag},
                                           {flagged, kCompletelyScanned | kPartiallyExcludedFlag},
                                           {flagged + "/plain", kNotScanned}}));
}

// Without a running service, so that no local database made anew drops the file
// before it is read again.
TEST_F(ScanStatesFile, TheSavedFileHoldsTheListBytesAndReadsBack)
{
    auto states = owned(new ScanStates(nullptr));
    states->load();
    states->setScanState(asPath(folder(makeFolder("a"))), kPartiallyScanned, false, false);
    states->save(true);
    const std::vector<uint8> saved = fileBytes(stateFile("scannedFolders3"));
    // Bytes are compared instead of entries, so the archive's layout and the order of the entries
    // count as well.
    EXPECT_EQ(saved, listBytes(*states));
    EXPECT_TRUE(stateFile("scannedFolders3_BAK").empty());
    // Neither the backup nor the "_NEW" file may be left behind once a save has gone through.
    EXPECT_TRUE(stateFile("scannedFolders3_NEW").empty());

    auto again = owned(new ScanStates(nullptr));
    again->load();
    EXPECT_FALSE(again->isInitial());
    // A load that added, dropped or reordered an entry would give other bytes here.
    EXPECT_EQ(listBytes(*again), saved);
}

// The facade's scan states: the first change is the excluded "/Volumes" that load
// makes, at the clock's start.
TEST_F(ScanStatesFile, TheIdleStepSavesOnceThirtySecondsAfterTheFirstChange)
{
    ManualClock clock;
    clock.set(1000000);
    activateService();
    VarnholdPrivate* facade = VarnholdInstance::instance();
    ScanStates* states = facade->getScanStates();
    ASSERT_NE(states, nullptr);
    ASSERT_TRUE(states->isSavePending());

    clock.set(1005000);
    // The second change comes 5 seconds after the first and must not restart the wait: the save
    // stays due at 1000000 + 30000 = 1030000, not at 1035000.
    states->setScanState(asPath(folder(makeFolder("a"))), kCompletelyScanned, false, false);
    // 29999 ms after the first change, one short of the limit, so the idle step may not start the
    // saver yet.
    clock.set(1029999);
    facade->onIdle();
    EXPECT_FALSE(states->isSaverRunning());
    EXPECT_TRUE(stateFile("scannedFolders3").empty());

    // Exactly 30000 ms after the first change already counts as due.
    clock.set(1030000);
    facade->onIdle();
    // The idle step starts the saver and returns, so the case has to wait for its end before it
    // reads the file.
    ASSERT_TRUE(eventually([&] { return !states->isSaverRunning(); }));
    EXPECT_FALSE(states->isSavePending());
    EXPECT_EQ(fileBytes(stateFile("scannedFolders3")), listBytes(*states)) << "both changes in one save";

    // With the file removed and another 170 seconds gone by, time alone would allow a save; the
    // missing change is what holds it back.
    std::filesystem::remove(stateFile("scannedFolders3"));
    clock.set(1200000);
    facade->onIdle();
    EXPECT_FALSE(states->isSaverRunning()) << "nothing changed since the save";
}

TEST_F(ScanStatesFile, AChangeWhileTheSaverRunsMarksNothing)
{
    ManualClock clock;
    activateService();
    VarnholdPrivate* facade = VarnholdInstance::instance();
    ScanStates* states = facade->getScanStates();
    // 1000 seconds after the change that load made at the clock's start, so the next idle step
    // finds a save due.
    clock.set(2000000);
    {
        // The saver waits at its access scope while this thread holds the service's
        // shutdown lock.
        Base::Thread::FWriteGuard hold(VarnholdInstance::shutdownLock);
        // The saver starts and then blocks on the lock held above. Without the hold it could be
        // done before the next line asks whether it runs.
        facade->onIdle();
        ASSERT_TRUE(states->isSaverRunning());
        states->setScanState(asPath(folder(makeFolder("late"))), kCompletelyScanned, false, false);
        // No new save is marked, because the waiting saver has yet to take the list and will write
        // this change too. The byte comparison at the end proves it.
        EXPECT_FALSE(states->isSavePending());
    }
    ASSERT_TRUE(eventually([&] { return !states->isSaverRunning(); }));
    EXPECT_FALSE(states->isSavePending());
    EXPECT_EQ(entriesOf(*states).count(tree() + "/late"), 1u);
    EXPECT_EQ(fileBytes(stateFile("scannedFolders3")), listBytes(*states)) << "the save took the change";
}

TEST_F(ScanStatesFile, AfterShutdownNothingChangesButTheFinalSaveStillWrites)
{
    activateService();
    auto states = owned(new ScanStates(nullptr));
    RecordingScanTrigger trigger;
    states->setScanTrigger(&trigger);
    // The case keeps its own reference to the observer and gives it up in the last line, since it
    // still reads the calls after the shutdown.
    auto* observer = new RecordingScanStateObserver;
    states->addObserver(observer);
    const std::string a = makeFolder("a");
    const std::string b = makeFolder("b");
    states->setScanState(asPath(folder(a)), kCompletelyScanned, false, false);
    // Throws away the calls caused by the change just made, so that the emptiness checked below
    // speaks for the time after shutdown.
    observer->takeCalls();
    const std::vector<uint8> before = listBytes(*states);

    states->shutdown();
    EXPECT_FALSE(states->isInitial());
    // The folder is stored as kCompletelyScanned but reads kExcluded now: after shutdown the
    // questions get refusals, while the stored list stays whole for the final save.
    EXPECT_EQ(states->getScanState(asPath(folder(a))), kExcluded);
    EXPECT_FALSE(states->isWatched(asPath(folder(a))));
    EXPECT_FALSE(states->isBrowsable(asPath(folder(a)), 0));
    states->include(asPath(folder(b)), false, false, false, false, false, false);
    states->exclude(asPath(folder(a)), false, true);
    states->remove(asPath(folder(a)), false, false);
    states->setScanState(asPath(folder(b)), kScanning, true, false);
    EXPECT_TRUE(observer->takeCalls().empty());
    EXPECT_TRUE(trigger.takeRequests().empty());
    EXPECT_TRUE(trigger.stops.empty());
    EXPECT_EQ(listBytes(*states), before);
    EXPECT_FALSE(states->isSavePending());
    states->startSaverThread();
    EXPECT_FALSE(states->isSaverRunning());

    // After shutdown the argument decides: false writes nothing, true is the final save and writes
    // the list as it stood before the shutdown.
    states->save(false);
    EXPECT_TRUE(stateFile("scannedFolders3").empty());
    states->save(true);
    EXPECT_EQ(fileBytes(stateFile("scannedFolders3")), before);
    observer->release();
}

TEST_F(ScanStatesFile, TerminationSavesTheFacadesStates)
{
    activateService();
    ScanStates* states = VarnholdInstance::instance()->getScanStates();
    const std::string a = makeFolder("a");
    states->setScanState(asPath(folder(a)), kPartiallyScanned, false, false);
    // Taken before terminate, because the states belong to the facade and the pointer is not used
    // once that has ended. The case itself calls neither save nor onIdle, so the write is left to
    // terminate.
    const std::vector<uint8> last = listBytes(*states);
    VarnholdInstance::terminate();
    EXPECT_EQ(fileBytes(stateFile("scannedFolders3")), last);
}

TEST_F(ScanStatesFile, TheGuardMarksAFolderWhileItIsScanned)
{
    activateService();
    ScanStates* states = VarnholdInstance::instance()->getScanStates();
    // Apart: marking a folder kScanning derives its siblings again.
    const std::string fresh = makeFolder("x/fresh");
    const std::string done = makeFolder("y/done");
    states->setScanState(asPath(folder(fresh)), kNotScanned, false, false);
    states->setScanState(asPath(folder(done)), kCompletelyScanned, false, false);
    // What the guard leaves depends on what it found: a folder not scanned before ends as
    // kPartiallyScanned, a complete one gets its old state back.
    const struct
    {
        std::string path;
        int32 after;
    } cases[] = {{fresh, kPartiallyScanned}, {done, kCompletelyScanned}};
    for (const auto& c : cases)
    {
        {
            // The inner braces end the guard before the state is read again; the change to the
            // final state happens in its destructor.
            ScanStateGuard guard(asPath(folder(c.path)), false, false);
            EXPECT_EQ(states->getScanState(asPath(folder(c.path))), kScanning) << c.path;
        }
        EXPECT_EQ(states->getScanState(asPath(folder(c.path))), c.after) << c.path;
    }
    {
        // With true as the third argument the guard leaves the folder alone: it keeps the
        // kPartiallyScanned from the loop and is not set to kScanning.
        ScanStateGuard skipped(asPath(folder(fresh)), false, true);
        EXPECT_EQ(states->getScanState(asPath(folder(fresh))), kPartiallyScanned);
    }
    {
        ScanStateGuard guard(asPath(folder(done)), false, false);
        // The state changes under a living guard. When the guard ends it may not put back the
        // kCompletelyScanned it found, or the user's exclusion would be lost.
        states->exclude(asPath(folder(done)), false, false);
    }
    EXPECT_EQ(states->getScanState(asPath(folder(done))), kExcluded) << "an exclusion meanwhile stays";
}

TEST_F(ScanStatesFile, TheInjectorWritesTheStateOfFolderMediaOnly)
{
    activateService();
    ScanStates* states = VarnholdInstance::instance()->getScanStates();
    const std::string off = makeFolder("off");
    states->exclude(asPath(folder(off)), false, false);

    // Both rows use the same excluded folder and differ in "MediaType" alone, so the type decides
    // whether the state is written. "X" is the text for the excluded state.
    const struct
    {
        const char8* mediaType;
        const char8* expected; // null: no "FileScanState"
    } cases[] = {{"Folder", "X"}, {"Audio", nullptr}};
    for (const auto& c : cases)
    {
        auto medium = owned(ProxyMedium::createWithPath(folder(off)->asInterface(), nullptr));
        medium->getAttributes()->set("MediaType", FVariant(c.mediaType), 0);
        // Called directly, as an observer would be told of a medium, so the result can be read in
        // the next lines without waiting.
        PDatabaseScanStatesInjector::instance().onDataBaseServiceTask(medium);
        FVariant value;
        const bool present = medium->getAttributes()->get("FileScanState", value) == kResultOk;
        EXPECT_EQ(present, c.expected != nullptr) << c.mediaType;
        if (c.expected && present)
        {
            String text;
            text.fromVariant(value);
            EXPECT_STREQ(text.text8(), c.expected);
        }
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
