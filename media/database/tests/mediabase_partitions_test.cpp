/*
 * Exercises creating, removing and cancelling a volume's own partition of a media base, on real
 * database files in mounted test folders. The tests write the starting files and rows with the
 * fixture's helpers, open the base, change a partition and then read back the files, the folders
 * and the base's database lists. The fixture's host can hand out a progress window that records
 * its calls. Row changes may still be queued when a call returns, so checks of transferred rows
 * come after waitForWriters. The last test drives DataBaseProgressHook directly, without a base.
 */
#include "base/tests/finisheswithin.h"
#include "media/database/databaseprogresshook.h"
#include "media/database/tests/mediabase_testsupport.h"
#include "media/database/tests/writer_testsupport.h"
#include "media/database/threadedtask.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

namespace fs = std::filesystem;
using Quelmarsh::Testing::becomesTrueWithin;

// The host's progress window: records every call in order. A scripted start answer
// other than 0 refuses to open; with cancelOnShow the user cancels as soon as the
// window shows.
class RecordingProgressWindow : public FUnknownImpl::ImplementsImpl<IHostProgressDialog>
{
public:
    // Keeps the address of the caller's flag, even when startAnswer refuses, so that show can
    // later write a cancel where the caller looks for it.
    tresult start(int32 mode, const char16* title, bool* flag) override
    {
        record("start " + std::to_string(mode) + " " + ScriptedMessageDialog::utf8Of(title));
        canceled = flag;
        return startAnswer;
    }
    void setMode(int32 mode) override { record("setMode " + std::to_string(mode)); }
    void setMinimum(int32 value) override { record("setMinimum " + std::to_string(value)); }
    void setMaximum(int32 value) override { record("setMaximum " + std::to_string(value)); }
    void setPosition(int32 value) override { record("setPosition " + std::to_string(value)); }
    void nextStage() override { record("nextStage"); }
    void setText(const char16* text) override { record("setText " + ScriptedMessageDialog::utf8Of(text)); }
    void setDetailText(const char16* text) override
    {
        record("setDetailText " + ScriptedMessageDialog::utf8Of(text));
    }
    void show() override
    {
        record("show");
        // Writes through the pointer that start stored. It is null before that, so with
        // cancelOnShow set, start has to come before show.
        if (cancelOnShow) *canceled = true;
    }
    void end() override { record("end"); }

    // The calls since the last take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    tresult startAnswer = kResultOk;
    bool cancelOnShow = false;
    bool* canceled = nullptr;
    std::vector<std::string> calls;

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
};

// The stand-in host that also offers a progress window while one is set.
class HostWithProgress : public StandInHost
{
public:
    // Offers the progress window only while one is set; other requests go on to StandInHost. With
    // a null window the caller sees a host that has no progress window at all.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == IHostProgressDialog::iid && window)
        {
            // The caller receives a reference of its own to release. The window is really counted,
            // unlike the host, whose addRef and release change nothing.
            window->addRef();
            *object = static_cast<IHostProgressDialog*>(window.get());
            return kResultOk;
        }
        return StandInHost::queryInterface(interfaceId, object);
    }

    IPtr<RecordingProgressWindow> window;
};

class MediaBasePartitions : public MediaBaseTest
{
protected:
    void SetUp() override
    {
        MediaBaseTest::SetUp();
        // Has to follow the base SetUp, which registers the plain host, so that this one takes its
        // place. offerDialog still sets its dialog on the plain host, not on hostWithProgress.
        VarnholdInstance::getSetup()->setHostClasses(&hostWithProgress);
    }

    // The returned reference is good for as long as the host holds this window; a further call
    // puts a new window in its place.
    RecordingProgressWindow& offerWindow()
    {
        hostWithProgress.window = owned(new RecordingProgressWindow);
        return *hostWithProgress.window;
    }

    static IPtr<FNPath> folder(const std::string& text) { return owned(FNPath::newFolderFromUtf8(text)); }

    // Waits until no writer of the set has work; a hang fails the test.
    static void waitForWriters(MediaBase& base)
    {
        // ASSERT_TRUE needs a function returning void. On failure it leaves this helper alone, and
        // the calling test carries on with its own checks.
        ASSERT_TRUE(
            becomesTrueWithin(std::chrono::seconds(60), [&] { return base.writerQueueCount() == 0; }));
    }

    // Sorting by url gives the rows a fixed order, so that a test can compare them with a literal
    // list.
    static std::vector<std::string> urls(const std::string& file)
    {
        return rowsOf(file, "SELECT url, Category FROM media ORDER BY url");
    }

    // The volume root's own row, as a scan of the root leaves it.
    static void addRootRow(const std::string& file)
    {
        // Depth counts the path parts below the volume: 0 here, against 1 for pad.wav and 2 for
        // Loops/kick.wav in addRows. The volume id 1 is the one createDatabaseFile writes.
        execOn(file, "INSERT INTO media (url, depth, volume_id, Category) VALUES ('file://1', 0, 1, 'Root')");
    }

    // A volume with a database file of its own that holds the rows.
    std::string volumeWithPartition(const std::string& name)
    {
        const std::string root = mountVolume(name);
        // Passing true gives the volume record flags 1, the mark of the volume that holds the file
        // itself; a plain root gets 0.
        createDatabaseFile(volumeFile(root), root, true);
        addRows(volumeFile(root), rows);
        return root;
    }

    // addRows stores an empty category as NULL. These three rows and the one from addRootRow make
    // the four that the transfer tests expect.
    const std::map<std::string, std::string> rows = {
        {"Loops", ""}, {"Loops/kick.wav", "Drums"}, {"pad.wav", "Pads"}};
    HostWithProgress hostWithProgress;
};

TEST_F(MediaBasePartitions, CreatingMovesTheVolumesRowsIntoItsOwnFile)
{
    // With this umask, new folders would by default get 0755 and new files 0644, so the 0700 and
    // 0600 checked below must come from the creation itself.
    const FS::Testing::ScopedUmask permissive(022);
    const std::string root = mountVolume("Samples");
    createDatabaseFile(localFile(), root, false);
    addRows(localFile(), rows);
    addRootRow(localFile());
    // Ignored beforehand, so that the check further down shows creation clearing the entry.
    MediaBase::setDatabaseIgnored(folder(root), true);
    RecordingProgressWindow& window = offerWindow();
    IPtr<MediaBase> base = openBase();
    auto observer = owned(new RecordingObserver);
    base->addObserver(observer);

    EXPECT_EQ(base->createDatabasePartition(folder(root), false), 0);
    waitForWriters(*base);

    // The new volume record holds the file; the rows point at it.
    EXPECT_EQ(rowsOf(volumeFile(root), "SELECT id, root, flags FROM volumes"),
              std::vector<std::string>{"1|" + root + "|1"});
    // The volume has id 1 in both files, so the URLs read the same after the move.
    EXPECT_EQ(urls(volumeFile(root)),
              (std::vector<std::string>{"file://1|Root", "file://1/Loops|<null>",
                                        "file://1/Loops/kick.wav|Drums", "file://1/pad.wav|Pads"}));
    // Creation moves rather than copies: the local file loses the volume's rows, the root's own
    // row included.
    EXPECT_EQ(urls(localFile()), std::vector<std::string>{});
    // On a local volume the catalogue of the volume is the user's alone.
    EXPECT_EQ(FS::Testing::modeOf(root + "/.quelmarsh"), 0700u);
    EXPECT_EQ(FS::Testing::modeOf(root + "/.quelmarsh/databases"), 0700u);
    EXPECT_EQ(FS::Testing::modeOf(volumeFile(root)), 0600u);
    // Asks with a folder below the root, which has to count as covered by the partition too.
    EXPECT_TRUE(base->isPartitionMounted(folder(root + "/Loops")));
    EXPECT_FALSE(MediaBase::isDatabaseIgnored(folder(root)));
    // The local database and the new partition. An ASSERT, because the next step reads index 1.
    ASSERT_EQ(base->getCoveringDatabases().size(), 2u);
    // The observer was added before the partition existed, so finding it there exactly once shows
    // that creation passed it on without doubling it.
    int32 inherited = 0;
    base->getCoveringDatabases()[1]->forEachObserver(
        [&](IDataBaseObserver* listed)
        {
            inherited += listed == observer.get();
            return false;
        });
    EXPECT_EQ(inherited, 1);

    const std::vector<std::string> calls = window.take();
    // Guards the first three calls and the last one read below. The updates in between are left
    // open.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"start 2 Preparing...", "setMode 4", "show"}));
    EXPECT_EQ(calls.back(), "end");
    // The observer is declared after the base and so is released first; it leaves the base's list
    // before that.
    base->removeObserver(observer);
}

TEST_F(MediaBasePartitions, ARootAlreadyHeldOrNotWritableCreatesNothing)
{
    const std::string held = volumeWithPartition("Held");
    const std::string locked = mountVolume("Locked");
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);
    fs::create_directories(held + "/Sub");

    // Sub lies inside a root that already has a mounted partition, so the answer is 1 and no
    // folder is made there.
    EXPECT_EQ(base->createDatabasePartition(folder(held + "/Sub"), false), 1);
    EXPECT_FALSE(fs::exists(held + "/Sub/.quelmarsh"));

    // Without write permission the catalogue folder cannot be made, which has its own answer, 101.
    // Mode bits do not hold back the root user, so this needs an ordinary account.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    EXPECT_EQ(base->createDatabasePartition(folder(locked), false), 101);
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    EXPECT_FALSE(fs::exists(locked + "/.quelmarsh"));
    EXPECT_EQ(base->getAllDatabases().size(), 2u);
}

TEST_F(MediaBasePartitions, AFailedCreationRemovesOnlyTheFoldersItMade)
{
    // The database file's path is too long for SQLite to open, while every folder on
    // the way can be made.
    const std::string deep =
        std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(100, 'f');
    // The folder names come to 200 + 1 + 200 + 1 + 100 = 502 characters, and
    // /.quelmarsh/databases/varnhold3.db adds 34. That passes 512, SQLite's usual path limit on
    // Unix, while each name stays below the 255 that file systems commonly allow.
    const std::string fresh = mountVolume("Fresh/" + deep);
    const std::string prepared = mountVolume("Prepared/" + deep);
    // Here the catalogue folder exists before the attempt and holds a file, so the clean-up has to
    // tell found folders from those it made.
    fs::create_directories(prepared + "/.quelmarsh");
    std::ofstream(prepared + "/.quelmarsh/varnhold_insert.sql") << "\n";
    IPtr<MediaBase> base = openBase();

    EXPECT_EQ(base->createDatabasePartition(folder(fresh), false), 1);
    EXPECT_FALSE(fs::exists(fresh + "/.quelmarsh"));
    EXPECT_EQ(base->createDatabasePartition(folder(prepared), false), 1);
    EXPECT_TRUE(fs::exists(prepared + "/.quelmarsh/varnhold_insert.sql"));
    // The databases folder was made by the failed attempt, so it goes although its parent stays.
    EXPECT_FALSE(fs::exists(prepared + "/.quelmarsh/databases"));
    EXPECT_EQ(base->getAllDatabases().size(), 1u);
}

TEST_F(MediaBasePartitions, RemovingWithTransferBringsTheRowsBackAndKeepsTheIgnoredFile)
{
    const std::string root = volumeWithPartition("Samples");
    addRootRow(volumeFile(root));
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);

    // The first flag asks for the rows to be transferred, the second for the files to be deleted.
    EXPECT_EQ(base->removeDatabasePartition(folder(root), true, false), 0);
    waitForWriters(*base);

    EXPECT_EQ(base->getAllDatabases().size(), 1u);
    EXPECT_EQ(base->getLookupDatabases().size(), 1u);
    EXPECT_EQ(base->getCoveringDatabases().size(), 1u);
    const std::vector<std::string> local =
        rowsOf(localFile(), "SELECT id FROM volumes WHERE root = '" + root + "'");
    ASSERT_EQ(local.size(), 1u);
    const std::string url = "file://" + local[0];
    EXPECT_EQ(urls(localFile()),
              (std::vector<std::string>{url + "|Root", url + "/Loops|<null>", url + "/Loops/kick.wav|Drums",
                                        url + "/pad.wav|Pads"}));
    // Removal with transfer copies: the volume's file keeps its four rows, unlike creation, which
    // empties the source.
    EXPECT_EQ(urls(volumeFile(root)).size(), 4u);
    // The file is still on the volume, so only the ignored entry keeps the next opening from
    // mounting it again.
    EXPECT_TRUE(MediaBase::isDatabaseIgnored(folder(root)));

    // Releases the first base before another opens, so the second one starts from the files and
    // the stored settings.
    base = nullptr;
    IPtr<MediaBase> reopened = openBase();
    EXPECT_EQ(reopened->getAllDatabases().size(), 1u);
}

TEST_F(MediaBasePartitions, RemovingWithDeleteFilesTakesTheFileAndTheFoldersItEmptied)
{
    const std::string plain = volumeWithPartition("Plain");
    const std::string content = volumeWithPartition("Content");
    // A file beside the databases folder, so that removal leaves this catalogue folder with
    // content while the one of Plain becomes empty.
    std::ofstream(content + "/.quelmarsh/varnhold_insert.sql") << "\n";
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 3u);

    EXPECT_EQ(base->removeDatabasePartition(folder(plain), false, true), 0);
    EXPECT_EQ(base->removeDatabasePartition(folder(content), false, true), 0);

    EXPECT_EQ(base->getAllDatabases().size(), 1u);
    EXPECT_FALSE(fs::exists(plain + "/.quelmarsh"));
    EXPECT_FALSE(fs::exists(content + "/.quelmarsh/databases"));
    EXPECT_TRUE(fs::exists(content + "/.quelmarsh/varnhold_insert.sql"));
    // Without a transfer the rows are gone with their file; none reaches the local database.
    EXPECT_EQ(urls(localFile()), std::vector<std::string>{});
    // Nothing left to remove: one answer of 1 and still a single ignored entry, so one
    // creation mounts the volume's partition again.
    EXPECT_EQ(base->removeDatabasePartition(folder(plain), false, true), 1);
    MediaBase::setDatabaseIgnored(folder(plain), false);
    EXPECT_FALSE(MediaBase::isDatabaseIgnored(folder(plain)));
}

TEST_F(MediaBasePartitions, CancellingWhileThePartitionsWriterIsBusyLeavesItMounted)
{
    const std::string root = volumeWithPartition("Busy");
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);
    IPtr<MediaDataBase> partition = base->getAllDatabases()[1];

    // Another process holds the file: the partition's writer waits with its item.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(volumeFile(root).c_str(), &holder), SQLITE_OK);
    // An exclusive transaction takes the lock at once, so the partition's writer cannot write
    // until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Answers 0 although the file is locked: the removal is only queued here, which keeps the
    // writer busy.
    EXPECT_EQ(partition->removeMedia(folder(root + "/Loops"), false), 0);
    RecordingProgressWindow& window = offerWindow();
    window.cancelOnShow = true;

    // The window sets the cancel flag as soon as it shows, so the call gives up with 100 instead
    // of waiting for the writer. Transfer and deletion were both requested, yet neither has begun.
    EXPECT_EQ(base->removeDatabasePartition(folder(root), true, true), 100);
    EXPECT_EQ(base->getAllDatabases().size(), 2u);
    EXPECT_FALSE(MediaBase::isDatabaseIgnored(folder(root)));
    EXPECT_TRUE(fs::exists(volumeFile(root)));
    EXPECT_EQ(window.take().back(), "end");

    // The lock has to go before waitForWriters, as the queued removal cannot finish while it is
    // held.
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    waitForWriters(*base);
    // The queued item still ran after the cancel: it took the Loops row and the kick.wav row below
    // it.
    EXPECT_EQ(urls(volumeFile(root)), std::vector<std::string>{"file://1/pad.wav|Pads"});
}

TEST_F(MediaBasePartitions, AWindowThatDoesNotOpenIsLeftAlone)
{
    const std::string root = volumeWithPartition("Samples");
    configureFlags({"VH_EXTERNAL_DATABASES"});
    // Offered before the base opens, so the recorded calls cover the opening as well as the
    // removal.
    RecordingProgressWindow& window = offerWindow();
    window.startAnswer = kResultFalse;
    IPtr<MediaBase> base = openBase();

    // A refused window does not stop the work: the removal succeeds, and neither show nor end
    // follows the start.
    EXPECT_EQ(base->removeDatabasePartition(folder(root), false, false), 0);
    EXPECT_EQ(window.take(), std::vector<std::string>{"start 2 Preparing..."});
}

// The window gets what changed since the last update, and a cancel from its flag.
TEST_F(MediaBasePartitions, TheWindowFollowsTheTransfersStages)
{
    auto window = owned(new RecordingProgressWindow);
    auto hook = owned(new DataBaseProgressHook);
    // With no window set yet, an update has to pass without effect.
    hook->updateWindow();
    hook->setWindow(window);

    struct Step
    {
        int32 stage, total, done;
        std::vector<std::string> calls;
    };
    // The rows build on each other, so their order matters. The first repeats the hook's starting
    // stage and total and brings only the position. Going from 4 to 5 of 12 within stage 2 changes
    // just the detail text and the position, while the unknown stage 9 gives an empty text.
    const Step steps[] = {
        {0, 0, 0, {"setPosition 0"}},
        {1, 12, 0, {"setMaximum 12", "nextStage", "setText Preparing for data transfer...", "setPosition 0"}},
        {2,
         12,
         4,
         {"nextStage", "setText Transferring data...", "setDetailText Transferring database entry 4 of 12",
          "setPosition 4"}},
        {2, 12, 5, {"setDetailText Transferring database entry 5 of 12", "setPosition 5"}},
        {3, 12, 1, {"nextStage", "setText Performing rollback...", "setPosition 1"}},
        {4, 12, 1, {"nextStage", "setText Verifying transfer success...", "setPosition 1"}},
        {9, 12, 1, {"nextStage", "setText ", "setPosition 1"}},
        {0, 12, 1, {"nextStage", "setText Preparing...", "setPosition 1"}},
    };
    for (const Step& step : steps)
    {
        hook->setStage(step.stage);
        hook->setTotal(step.total);
        hook->setDone(step.done);
        hook->updateWindow();
        EXPECT_EQ(window->take(), step.calls) << "stage " << step.stage << ", done " << step.done;
    }

    EXPECT_FALSE(hook->isCancelled());
    *hook->windowCancelFlag() = true;
    // The hook takes over the window's flag during an update, so this call belongs between setting
    // the flag and asking isCancelled.
    hook->updateWindow();
    EXPECT_TRUE(hook->isCancelled());
    hook->setWindow(nullptr);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
