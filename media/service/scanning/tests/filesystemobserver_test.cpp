/*
 * Checks which file changes the observer lets through, whom it tells, how it counts native
 * watches, and what its own reaction does with a change. Most cases give it a recording monitor:
 * feed hands a change to onChanges, flush runs the messenger's posted deliveries, and the
 * listener's texts show what arrived. NativeChangesTest uses the platform's monitor and real
 * files, with the facade's idle step in place of flush. In the listener's texts 1 is an addition,
 * 2 a removal and 4 a move, and "@" precedes the registered folder.
 */
#include "framework/services/fmessenger.h"
#include "media/service/scanning/tests/observertestsupport.h"
#include "media/service/scanning/timestampdelegatelog8.h"
#include "media/service/tests/facadetestfixture.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class FileSystemObserverTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        // The observer can be null here: gtest runs TearDown even when SetUp failed before one was
        // made. It is released before the facade it works with is torn down.
        if (observer) observer->release();
        observer = nullptr;
        FacadeTest::TearDown();
    }

    // Call it once per case: a second call would overwrite the pointer to the first observer
    // without releasing it.
    void makeObserver(std::shared_ptr<FS::IMonitor> native)
    {
        observer = new FileSystemObserver2022(&recorder, std::move(native),
                                              std::make_unique<RecordingReaction>(script));
    }

    // Plays the part of the native monitor with a set of a single change. Call flush before
    // looking at a listener, because deliveries are posted and not made within onChanges.
    void feed(FS::ChangeKind kind, const std::string& path, const std::string& oldPath = {})
    {
        FS::ChangeSet set{*FS::resolveDefault(), {{kind, path, oldPath}}, std::chrono::system_clock::now()};
        observer->onChanges(set);
    }

    static void flush() { gMessenger->flushPosted(); }

    std::vector<std::string> lineTexts() { return recorder.takeTexts(); }

    ObserverWorld world;
    std::shared_ptr<RecordingMonitor> monitor = std::make_shared<RecordingMonitor>();
    // Shared with the reaction, which the observer owns, so a case can still set its answers and
    // read its calls.
    std::shared_ptr<RecordingReaction::Script> script = std::make_shared<RecordingReaction::Script>();
    // A plain pointer that holds the reference from new; TearDown gives it back.
    FileSystemObserver2022* observer = nullptr;
    IPtr<RecordingListener> listener = owned(new RecordingListener);
};

TEST_F(FileSystemObserverTest, FiltersLeaveOnlyUserAndContentFolders)
{
    makeObserver(monitor);
    ASSERT_TRUE(observer->registerPath(listener, folderOf(world.home)->asInterface(), 0));
    const std::string& music = world.music;
    const struct
    {
        std::string path;
        bool excluded;
    } cases[] = {
        {music + "/x.db", true},
        {music + "/x.db-journal", true},
        {music + "/.DS_Store", true},
        {music + "/.quelmarsh", true},
        {music + "/.quelmarsh/a.wav", true},
        {music + "/new.wav", false},
        {world.home + "/Projects/new.wav", true},
        // The folder's name is taken as text: as an expression it would take these in.
        {world.home + "/Music oldold/new.wav", true},
        {world.home + "/Music (old)/new.wav", true},
        {world.home + "/Projects/Audio Files/loop.wav", false},
        {"/Volumes/Disk/a.wav", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases)
    {
        EXPECT_EQ(observer->isPathExcluded(wide(c.path).c_str()), c.excluded) << c.path;
        feed(FS::kAdded, c.path);
        // "/Volumes/Disk/a.wav" passes the filters but lies outside the registered home folder, so
        // no delivery is expected for it.
        if (!c.excluded && c.path.starts_with(world.home))
            expected.push_back("1 " + c.path + " @" + world.home);
    }
    flush();
    EXPECT_EQ(listener->seen(), expected);
}

// A folder the user included is followed wherever it lies, as long as it is watched;
// the built-in excludes still hold below it.
TEST_F(FileSystemObserverTest, ChangesBelowAWatchedFolderPassWhereverItLies)
{
    makeObserver(monitor);
    const std::string projects = world.home + "/Projects";
    ASSERT_TRUE(observer->registerPath(listener, folderOf(world.home)->asInterface(), 0));
    // Watching opens the folder, registering does not: with the home folder merely registered, as
    // in the case above, Projects/new.wav is excluded; here it passes.
    observer->watchPath(folderOf(projects)->asInterface());
    const struct
    {
        std::string path;
        bool excluded;
    } cases[] = {
        {projects + "/new.wav", false},
        {projects + "/Kit/new.wav", false},
        {projects + "/x.db", true},
        {projects + "/.quelmarsh/a.wav", true},
        {projects + "Old/new.wav", true},
        {world.home + "/Projects", true},
    };
    // The watched folder itself stays excluded, and so does ProjectsOld, whose path begins with
    // the same text but does not lie below Projects.
    for (const auto& c : cases)
        EXPECT_EQ(observer->isPathExcluded(wide(c.path).c_str()), c.excluded) << c.path;
    EXPECT_TRUE(observer->watchesForOwnReaction(folderOf(projects + "/Kit")));
    EXPECT_FALSE(observer->watchesForOwnReaction(folderOf(projects + "Old")));
    feed(FS::kAdded, projects + "/new.wav");
    flush();
    EXPECT_EQ(listener->seen(), std::vector<std::string>{"1 " + projects + "/new.wav @" + world.home});

    // The listener stays registered, but without the watch the built-in filters apply to Projects
    // again, so later.wav is dropped before delivery.
    observer->unWatchPath(folderOf(projects)->asInterface());
    EXPECT_TRUE(observer->isPathExcluded(wide(projects + "/new.wav").c_str()));
    EXPECT_FALSE(observer->watchesForOwnReaction(folderOf(projects)));
    feed(FS::kAdded, projects + "/later.wav");
    flush();
    // seen() keeps the earlier texts, so a count of 1 means that nothing was added to new.wav.
    EXPECT_EQ(listener->seen().size(), 1u);
    observer->removeRegistry(listener, nullptr);
}

TEST_F(FileSystemObserverTest, ExcludeFilterCoversEverythingBelowTheFolderOnly)
{
    makeObserver(monitor);
    const std::string a = world.music + "/a";
    // The asterisk belongs to the folder's name. Were it taken as a wildcard, the pattern would
    // also cover stXr below.
    const std::string star = world.music + "/st*r";
    observer->addExcludeFilter(folderOf(a)->asInterface());
    observer->addExcludeFilter(folderOf(star)->asInterface());
    observer->removeExcludeFilter(folderOf(a)->asInterface()); // patterns are shared: it stays

    EXPECT_TRUE(observer->isPathExcluded(wide(a + "/c").c_str()));
    EXPECT_TRUE(observer->isPathExcluded(wide(a + "/c/d.wav").c_str()));
    // "ab" begins with the excluded "a" but is a folder of its own; the pattern has to end at a
    // folder boundary.
    EXPECT_FALSE(observer->isPathExcluded(wide(world.music + "/ab").c_str()));
    EXPECT_TRUE(observer->isPathExcluded(wide(star + "/c").c_str()));
    EXPECT_FALSE(observer->isPathExcluded(wide(world.music + "/stXr/c").c_str()));
    EXPECT_TRUE(observer->containsExcludeFilter(folderOf(a)->asInterface()));
    EXPECT_FALSE(observer->containsExcludeFilter(folderOf(world.music + "/b")->asInterface()));
    EXPECT_FALSE(observer->containsExcludeFilter(nullptr));
}

TEST_F(FileSystemObserverTest, NativeWatchFollowsTheCountsOfWatchPath)
{
    makeObserver(monitor);
    IPtr<FNPath> folder = folderOf(world.music);
    const std::string text = folder->toUtf8String();
    // The count goes 1, 2, 1, 0, and the monitor is called only when it leaves zero and when it
    // returns there.
    observer->watchPath(folder->asInterface());
    observer->watchPath(folder->asInterface());
    EXPECT_EQ(monitor->takeCalls(), std::vector<std::string>{"watch " + text});
    observer->unWatchPath(folder->asInterface());
    EXPECT_TRUE(monitor->takeCalls().empty());
    observer->unWatchPath(folder->asInterface());
    EXPECT_EQ(monitor->takeCalls(), std::vector<std::string>{"unwatch " + text});

    // Takes away the lines recorded so far, so the comparison below sees just the two about the
    // root.
    lineTexts();
    // The root is refused in both directions: the calls are logged as ignored and reach neither
    // the count nor the monitor.
    observer->watchPath(folderOf("/")->asInterface());
    observer->unWatchPath(folderOf("/")->asInterface());
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"FileSysObserver::watchPath (/) ---- IGNORED !!!\n",
                                                     "FileSysObserver::unWatchPath (/) ---- IGNORED !!!\n"}));
    EXPECT_TRUE(monitor->takeCalls().empty());
}

TEST_F(FileSystemObserverTest, ArchivePathsRegisterWithoutNativeWatch)
{
    makeObserver(monitor);
    // A path with a scheme of its own is no folder the monitor could watch. The registration still
    // succeeds and can be removed, but makes no native call.
    IPtr<FNPath> archive = folderOf("qyxsound://Library/Sounds");
    EXPECT_TRUE(observer->registerPath(listener, archive->asInterface(), 0));
    EXPECT_TRUE(monitor->takeCalls().empty());
    EXPECT_EQ(observer->nativeWatchCount(archive->toUtf8String()), 0);
    EXPECT_TRUE(observer->removeRegistry(listener, archive->asInterface()));
    EXPECT_TRUE(monitor->takeCalls().empty());
}

TEST_F(FileSystemObserverTest, RemovingRegistrationsOneAtATimeOrAllAtOnce)
{
    makeObserver(monitor);
    IPtr<FNPath> w = folderOf(world.music + "/w");
    const std::string wText = w->toUtf8String();
    // A registration needs both a listener and a path.
    EXPECT_FALSE(observer->registerPath(nullptr, w->asInterface(), 0));
    EXPECT_FALSE(observer->registerPath(listener, nullptr, 0));
    // The same listener may register a path twice. Both registrations share one native watch.
    ASSERT_TRUE(observer->registerPath(listener, w->asInterface(), 1));
    ASSERT_TRUE(observer->registerPath(listener, w->asInterface(), 2));
    EXPECT_EQ(monitor->takeCalls(), std::vector<std::string>{"watch " + wText});

    // False means that a registration of this path is still left: the listener goes on hearing
    // changes and the watch stays. The second removal takes the last one, returns true and ends
    // the watch.
    EXPECT_FALSE(observer->removeRegistry(listener, w->asInterface()));
    feed(FS::kAdded, world.music + "/w/a.wav");
    flush();
    EXPECT_EQ(listener->seen(), std::vector<std::string>{"1 " + world.music + "/w/a.wav @" + wText});
    EXPECT_TRUE(monitor->takeCalls().empty());
    EXPECT_TRUE(observer->removeRegistry(listener, w->asInterface()));
    EXPECT_EQ(monitor->takeCalls(), std::vector<std::string>{"unwatch " + wText});
    EXPECT_FALSE(observer->removeRegistry(listener, w->asInterface())); // no adapter left

    IPtr<FNPath> a = folderOf(world.music + "/a");
    IPtr<FNPath> b = folderOf(world.music + "/b");
    observer->registerPath(listener, a->asInterface(), 0);
    observer->registerPath(listener, b->asInterface(), 0);
    monitor->takeCalls();
    // A null path removes all the registrations of this listener at once and ends the watch of
    // each folder.
    EXPECT_TRUE(observer->removeRegistry(listener, nullptr));
    auto calls = monitor->takeCalls();
    // The order in which the folders are let go is not part of the rule.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"unwatch " + a->toUtf8String(), "unwatch " + b->toUtf8String()}));
    feed(FS::kAdded, world.music + "/a/late.wav");
    flush();
    // The one text is still a.wav from the first half; late.wav reached nobody.
    EXPECT_EQ(listener->seen().size(), 1u);
}

TEST_F(FileSystemObserverTest, RemovingAPathNeverRegisteredKeepsAnotherListenersWatch)
{
    makeObserver(monitor);
    auto other = owned(new RecordingListener);
    IPtr<FNPath> a = folderOf(world.music + "/a");
    IPtr<FNPath> w = folderOf(world.music + "/w");
    observer->registerPath(listener, a->asInterface(), 0);
    observer->registerPath(other, w->asInterface(), 0);
    monitor->takeCalls();

    // The listener is known to the observer through "a" but has no registration for "w". The
    // refused removal must not lower the count of "w", or the other listener would lose its watch.
    EXPECT_FALSE(observer->removeRegistry(listener, w->asInterface()));
    EXPECT_TRUE(monitor->takeCalls().empty());
    EXPECT_EQ(observer->nativeWatchCount(w->toUtf8String()), 1);
    feed(FS::kAdded, world.music + "/w/x.wav");
    flush();
    EXPECT_EQ(other->seen().size(), 1u);
    EXPECT_TRUE(listener->seen().empty());
    observer->removeRegistry(listener, nullptr);
    observer->removeRegistry(other, nullptr);
}

TEST_F(FileSystemObserverTest, ChangesOfTheWatchedFolderItselfAreNotDelivered)
{
    makeObserver(monitor);
    const std::string w = world.music + "/w";
    observer->registerPath(listener, folderOf(w)->asInterface(), 0);
    const std::string watched = folderOf(w)->toUtf8String();
    // Two of the five changes fed here stay out: the watched folder's own addition, and the
    // modification, which registered listeners are not told of.
    feed(FS::kAdded, w);
    feed(FS::kModified, w + "/edited.wav");
    feed(FS::kRemoved, w + "/gone.wav");
    feed(FS::kMoved, w + "/new.wav", w + "/old.wav");
    // A move whose new place is excluded still counts for its old place.
    feed(FS::kMoved, w + "/old.db", w + "/kept.wav");
    flush();
    EXPECT_EQ(listener->seen(),
              (std::vector<std::string>{"2 " + w + "/gone.wav @" + watched,
                                        "4 " + w + "/new.wav <- " + w + "/old.wav @" + watched,
                                        "4 " + w + "/old.db <- " + w + "/kept.wav @" + watched}));
    observer->removeRegistry(listener, nullptr);
}

// A file written or touched in place reaches the observer's own reaction, which scans it
// again; the other listeners hear nothing of it, nor of a folder's own changes.
TEST_F(FileSystemObserverTest, AFileChangedInPlaceIsScannedAgainByTheOwnReactionOnly)
{
    makeObserver(monitor);
    const std::string w = world.music + "/w";
    // Both exist on disk, so that the modified file can be told from the modified folder; the file
    // alone is to be scanned.
    std::filesystem::create_directories(w + "/Kit");
    std::ofstream(w + "/edited.wav") << "data";
    IPtr<FNPath> folder = folderOf(w);
    // watchPath is what brings in the observer's own reaction; registerPath adds the listener that
    // must hear nothing.
    observer->watchPath(folder->asInterface());
    observer->registerPath(listener, folder->asInterface(), 0);
    *script = {true, {}, {}, {}};
    feed(FS::kModified, w + "/edited.wav");
    feed(FS::kModified, w + "/Kit");
    flush();
    EXPECT_EQ(script->calls, std::vector<std::string>{"scan " + w + "/edited.wav"});
    EXPECT_TRUE(listener->seen().empty()) << ::testing::PrintToString(listener->seen());
    observer->removeRegistry(listener, nullptr);
    observer->unWatchPath(folder->asInterface());
}

// Real changes on disk through the native monitor, delivered by the facade's idle step.
class NativeChangesTest : public FileSystemObserverTest
{
protected:
    // A failed assertion here makes gtest skip the case's body, so no case runs without an
    // observer.
    void SetUp() override
    {
        FS::Result<std::shared_ptr<FS::IMonitor>> native = FS::resolveDefault()->createMonitor();
        ASSERT_TRUE(native.ok());
        makeObserver(native.value());
    }

    // Runs the idle step in each round, since that is what delivers the changes. It returns once
    // at least count texts are there, so further ones may still follow.
    static bool seenWithin(RecordingListener& who, size_t count)
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(20),
                                                     [&]
                                                     {
                                                         VarnholdInstance::instance()->onIdle();
                                                         return who.seen().size() >= count;
                                                     });
    }

    // The stream is a temporary, so the file is closed when the statement ends.
    static void write(const std::string& path) { std::ofstream(path) << "data"; }
};

TEST_F(NativeChangesTest, TheWatchedFolderSeesWhatLiesBelowIt)
{
    auto outer = owned(new RecordingListener);
    const std::string w = world.music + "/w";
    observer->registerPath(outer, folderOf(world.music)->asInterface(), 0);
    // Registered before the folder exists on disk; what is written into it later is reported all
    // the same.
    observer->registerPath(listener, folderOf(w)->asInterface(), 0);
    std::filesystem::create_directory(w);
    write(w + "/x.wav");

    // Two changes for the outer listener, the new folder and the file in it. The inner one gets
    // the file alone, because the addition of "w" is a change of its own folder.
    ASSERT_TRUE(seenWithin(*outer, 2));
    ASSERT_TRUE(seenWithin(*listener, 1));
    const std::string wText = folderOf(w)->toUtf8String();
    EXPECT_EQ(listener->seen(), std::vector<std::string>{"1 " + w + "/x.wav @" + wText});
    auto seen = outer->seen();
    // Searched for and not compared as a whole, since the case does not fix the order or number of
    // the outer listener's texts.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "1 " + w + " @" + folderOf(world.music)->toUtf8String()),
              seen.end());
    observer->removeRegistry(outer, nullptr);
    observer->removeRegistry(listener, nullptr);
}

TEST_F(NativeChangesTest, MovesIntoAndOutOfTheTrashAreRemovalsAndAdditions)
{
    const std::string& m = world.music;
    const std::string trashed = world.trash + "/files";
    // The three files are written before the registration, so that the expected texts hold the
    // moves and not these additions.
    write(m + "/a.wav");
    write(trashed + "/b.wav");
    write(m + "/c.wav");
    observer->registerPath(listener, folderOf(world.home)->asInterface(), 0);

    // Into the trash counts as the removal of a.wav, out of it as the addition of b.wav, and
    // within the music folder as a real move from c.wav to d.wav.
    std::filesystem::rename(m + "/a.wav", trashed + "/a.wav");
    std::filesystem::rename(trashed + "/b.wav", m + "/b.wav");
    std::filesystem::rename(m + "/c.wav", m + "/d.wav");

    ASSERT_TRUE(seenWithin(*listener, 3)) << ::testing::PrintToString(listener->seen());
    const std::string at = " @" + folderOf(world.home)->toUtf8String();
    auto seen = listener->seen();
    // Sorted because the order of arrival is not what is checked.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"1 " + m + "/b.wav" + at, "2 " + m + "/a.wav" + at,
                                              "4 " + m + "/d.wav <- " + m + "/c.wav" + at}));
    observer->removeRegistry(listener, nullptr);
}

// Watches, registrations and filters change on several threads while the native
// monitor's thread reports changes of the folders being watched: nothing deadlocks,
// and every native watch ends as often as it began.
TEST_F(NativeChangesTest, WatchingWhileChangesArriveNeitherBlocksNorLosesCounts)
{
    const std::string w = world.music + "/w";
    std::filesystem::create_directory(w);
    observer->registerPath(listener, folderOf(world.music)->asInterface(), 0);
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            // Writes the same twenty files, f0.wav to f19.wav, over and over, so changes keep
            // arriving without the folder growing.
            for (int i = 0; writing; ++i)
                write(w + "/f" + std::to_string(i % 20) + ".wav");
        });
    // A deadlock shows as the time running out.
    EXPECT_TRUE(Quelmarsh::Testing::finishesWithin(
        std::chrono::seconds(120),
        [&]
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < 3; ++t)
                threads.emplace_back(
                    [&, t]
                    {
                        auto own = owned(new RecordingListener);
                        // Thread 0 works on the folder being written to, the other two on music/t1
                        // and music/t2, which are not created on disk.
                        IPtr<FNPath> folder = folderOf(t == 0 ? w : world.music + "/t" + std::to_string(t));
                        for (int i = 0; i < 100; ++i)
                        {
                            // Each round undoes its own watch and registration, so a lost or
                            // doubled count would show in the totals below. The filters stay, and
                            // all three threads add the same hundred.
                            observer->watchPath(folder->asInterface());
                            observer->registerPath(own, folder->asInterface(), 0);
                            observer->addExcludeFilter(folderOf(w + "/x" + std::to_string(i))->asInterface());
                            observer->isPathExcluded(wide(w + "/f1.wav").c_str());
                            observer->removeRegistry(own, folder->asInterface());
                            observer->unWatchPath(folder->asInterface());
                            VarnholdInstance::instance()->onIdle();
                        }
                    });
            for (std::thread& thread : threads)
                thread.join();
        }));
    // Has to come before the join, as the writer loops until it sees this.
    writing = false;
    writer.join();
    // The rounds leave nothing behind on "w", while the music folder keeps the one watch of the
    // registration made at the start.
    EXPECT_EQ(observer->nativeWatchCount(folderOf(w)->toUtf8String()), 0);
    EXPECT_EQ(observer->nativeWatchCount(folderOf(world.music)->toUtf8String()), 1);
    observer->removeRegistry(listener, nullptr);
    EXPECT_EQ(observer->nativeWatchCount(folderOf(world.music)->toUtf8String()), 0);
}

TEST_F(FileSystemObserverTest, MonitorCallsStayBalancedUnderConcurrentWatching)
{
    makeObserver(monitor);
    std::vector<std::thread> threads;
    const std::string folder = world.music + "/shared";
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                IPtr<FNPath> path = folderOf(folder);
                for (int i = 0; i < 200; ++i)
                {
                    // Four threads take the count of one folder up from zero and back again, so
                    // the calls to the monitor could overtake one another if they were not made in
                    // the order of the counts.
                    observer->watchPath(path->asInterface());
                    observer->unWatchPath(path->asInterface());
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    const std::string text = folderOf(folder)->toUtf8String();
    int depth = 0;
    for (const std::string& call : monitor->takeCalls())
    {
        // In the right order the calls alternate, so depth goes 1, 0, 1, 0. A second watch in a
        // row would give 2, and an unwatch that came too early -1.
        depth += call == "watch " + text ? 1 : -1;
        ASSERT_TRUE(depth == 0 || depth == 1) << "the monitor's calls came out of order";
    }
    EXPECT_EQ(depth, 0);
}

// The observer's own reaction to the changes of the folders it watches.
TEST_F(FileSystemObserverTest, OwnReactionScansRemovesAndMoves)
{
    const std::string m = "/data/Music";
    // Additions and in-place changes scan, and removals remove, unless the path is excluded or the
    // reaction is not available. A move needs both ends: with the old path excluded or missing the
    // new one is scanned as if added, with both excluded nothing happens, and without an old path
    // the change is ignored.
    const struct
    {
        // 1 is an addition, 2 a removal, 3 a change in place and 4 a move.
        int32 kind;
        std::string path;
        std::string oldPath;
        // Paths the scripted reaction is to report as excluded; the next list holds those it is to
        // report as missing.
        std::vector<std::string> excluded;
        std::vector<std::string> missing;
        bool available;
        std::vector<std::string> calls;
    } cases[] = {
        {1, m + "/n.wav", "", {}, {}, true, {"scan " + m + "/n.wav"}},
        {1, m + "/x/n.wav", "", {m + "/x/n.wav"}, {}, true, {}},
        {1, m + "/n.wav", "", {}, {}, false, {}},
        {2, m + "/gone.wav", "", {}, {}, true, {"remove " + m + "/gone.wav"}},
        {2, m + "/x/gone.wav", "", {m + "/x/gone.wav"}, {}, true, {}},
        {4, m + "/b.wav", m + "/a.wav", {}, {}, true, {"move " + m + "/a.wav -> " + m + "/b.wav"}},
        {4, m + "/b.wav", m + "/a.wav", {m + "/a.wav"}, {}, true, {"scan " + m + "/b.wav"}},
        {4, m + "/b.wav", m + "/a.wav", {m + "/a.wav", m + "/b.wav"}, {}, true, {}},
        {4, m + "/b.wav", m + "/a.wav", {}, {m + "/a.wav"}, true, {"scan " + m + "/b.wav"}},
        {4, m + "/b.wav", "", {}, {}, true, {}},
        // A file changed in place is scanned again, so its stored dates and size follow.
        {3, m + "/edited.wav", "", {}, {}, true, {"scan " + m + "/edited.wav"}},
        {3, m + "/x/edited.wav", "", {m + "/x/edited.wav"}, {}, true, {}},
    };
    makeObserver(monitor);
    IPtr<FNPath> watched = folderOf(m);
    for (const auto& c : cases)
    {
        *script = {c.available, c.excluded, c.missing, {}};
        IPtr<FNPath> path = fileOf(c.path);
        IPtr<FNPath> oldPath = c.oldPath.empty() ? IPtr<FNPath>() : fileOf(c.oldPath);
        FileSysChange change;
        change.kind = c.kind;
        change.path = path->asInterface();
        change.oldPath = oldPath ? oldPath->asInterface() : nullptr;
        change.watchedPath = watched->asInterface();
        // Called directly, past onChanges and the messenger, so the reaction's calls are there on
        // return and need no flush.
        observer->onFileSysChange(change);
        EXPECT_EQ(script->calls, c.calls) << c.kind << " " << c.path;
        if (!c.missing.empty())
        {
            // The row put the old path on this list. The reaction has to have taken it off while
            // handling the move.
            EXPECT_TRUE(script->missing.empty()) << "the missing path stays listed";
        }
    }
}

TEST(TimeStampDelegateLog8, StampsTheMonitorsLinesWithTheHostTime)
{
    // Declared before the delegate that writes to it, so it is destroyed after it.
    Quelmarsh::Testing::LineRecorder target;
    auto delegate = owned(new TimeStampDelegateLog8(&target));
    delegate->write(0, "FSEvent: watch\n");
    // Wide lines are not passed on: neither the one line expected below nor wideLines shows this
    // one.
    delegate->writeWide(0, u"not taken\n");
    const auto lines = target.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "FSEvent: watch\n");
    // The line was written with 0, so a stamp above zero comes from the delegate.
    EXPECT_GT(lines[0].stamp, 0);
    EXPECT_TRUE(target.wideLines.empty());
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
