/*
 * Runs a media service and the file system observer against a temporary tree and compares the
 * database rows with what was changed on disk. The fixture includes one folder with two known
 * files before the observer starts watching, so what the tests see later comes from its reactions.
 * A test changes the disk, waits in becomes() until the expected rows show and the writer is idle,
 * and then judges rows, the missing list and the count of urgent scans in the log.
 */
#include "framework/filesystem/native/systemfolders.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/tests/folderscan_testsupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

IPtr<IPath> filePath(const std::string& text)
{
    // The smart pointer must take hold of the object before release() gives up the creation
    // reference, or the path would be gone before it is returned.
    FNPath* path = FNPath::newFromUtf8(text);
    IPtr<IPath> face(path->asInterface());
    path->release();
    return face;
}

// A running service whose user Music folder is the test's tree, with the process's
// observer watching the tree, of which one folder is included: its reaction to real
// changes on disk.
class ObserverReactionTest : public FolderScanTest
{
protected:
    void SetUp() override
    {
        // The user folder file has to be written and earlier lookups forgotten before the base
        // SetUp runs, or the service could start with another Music folder.
        std::filesystem::create_directories(world.root.path + "/config");
        std::ofstream(world.root.path + "/config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << tree() << "\"\n";
        SystemFolders::forgetForTests();
        FolderScanTest::SetUp();
        makeFile(library() + "/a.wav");
        makeFile(library() + "/c.wav");
        include(library());
        ASSERT_EQ(fileRowCount(), 2u);
        observer = createFileSystemObserver2022(&recorder);
        observer->watchPath(folderPath(tree()).get());
        // Drops the lines logged during set-up, so that urgentFileScans() counts from zero.
        takeLines();
    }

    void TearDown() override
    {
        // The observer was given the recorder's address and reacts on the service, so it goes
        // before the base fixture takes its world down.
        releaseFileSystemObserver2022();
        FolderScanTest::TearDown();
    }

    std::string library() const { return tree() + "/Lib"; }

    // The name is appended to the library path as it stands, so "Kit/k.wav" reaches into a
    // sub-folder and "Kit" asks for the folder's own medium.
    bool hasRow(const std::string& name)
    {
        IPtr<FNPath> path = owned(FNPath::newFromUtf8(library() + "/" + name));
        return owned(base->lookupMedium(path)).get() != nullptr;
    }

    // Flushes the observer's messages until the condition holds, then lets the writer finish.
    bool becomes(const std::function<bool()>& condition)
    {
        const bool held = Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                                [&]
                                                                {
                                                                    VarnholdInstance::instance()->onIdle();
                                                                    return condition();
                                                                });
        // When the condition fails, the writer is not waited for, so a failing test loses 30
        // seconds here and not 60.
        return held && writerBecomesIdle(base, std::chrono::seconds(30));
    }

    // The count runs over the whole test: taken lines are gathered in seen, so an unchanged number
    // on a second call means no further scan. The thread's address in the pattern keeps out work
    // added to other scanner threads.
    size_t urgentFileScans()
    {
        char text[128];
        std::snprintf(text, sizeof text, "ScanWorkerThread[0x%llx]::addWork [FileSysScanWork]",
                      logAddress(cache->urgentScannerThread().get()));
        for (const std::string& line : takeLines())
            seen.push_back(line);
        return matching(seen, text).size();
    }

    FileSystemObserver2022* observer = nullptr;
    std::vector<std::string> seen;
};

TEST_F(ObserverReactionTest, NewFilesAreScannedUrgentlyRemovedOnesLeaveRenamedOnesMove)
{
    makeFile(library() + "/new.wav");
    ASSERT_TRUE(becomes([&] { return hasRow("new.wav"); }));
    EXPECT_EQ(urgentFileScans(), 1u);

    std::filesystem::remove(library() + "/a.wav");
    ASSERT_TRUE(becomes([&] { return !hasRow("a.wav"); }));

    std::filesystem::rename(library() + "/new.wav", library() + "/renamed.wav");
    ASSERT_TRUE(becomes([&] { return hasRow("renamed.wav") && !hasRow("new.wav"); }));
    EXPECT_EQ(urgentFileScans(), 1u) << "a move is no scan";
}

// A folder made or moved in brings its own medium and its files; no file scan finds those.
TEST_F(ObserverReactionTest, ANewFolderComesWithItsMediumAndWhatItHolds)
{
    // The folder is filled before it moves in, so k.wav has no change of its own inside the
    // library and must be found through its folder.
    const std::string outside = world.root.path + "/outside/Kit";
    std::filesystem::create_directories(outside);
    makeFile(outside + "/k.wav");
    std::filesystem::rename(outside, library() + "/Kit");
    std::filesystem::create_directories(library() + "/Empty");
    ASSERT_TRUE(becomes([&] { return hasRow("Kit") && hasRow("Kit/k.wav") && hasRow("Empty"); }));
    EXPECT_TRUE(hasRow("a.wav"));
}

TEST_F(ObserverReactionTest, ExcludedFoldersAreLeftAloneMissingPlacesAreScannedAnew)
{
    const std::string excluded = tree() + "/Other";
    std::filesystem::create_directories(excluded);
    states->exclude(folderPath(excluded).get(), false, false);
    ASSERT_EQ(stateOf(excluded), kExcluded);
    ASSERT_NE(stateOf(library()), kExcluded);
    makeFile(excluded + "/z.wav");
    // A row that must not appear cannot be waited for; once the later marker has its row, z.wav
    // has had its turn.
    makeFile(library() + "/marker.wav"); // reported after z.wav
    ASSERT_TRUE(becomes([&] { return hasRow("marker.wav"); }));
    EXPECT_FALSE(hasRow("z.wav"));
    EXPECT_EQ(urgentFileScans(), 1u);

    const std::string old = library() + "/c.wav";
    // With the old path on the missing list, the rename counts as a new file: d.wav is scanned,
    // which raises the count from 1 to 2, and the row of c.wav stays.
    ASSERT_TRUE(cache->rememberMissingPath(filePath(old).get()));
    std::filesystem::rename(old, library() + "/d.wav");
    ASSERT_TRUE(becomes([&] { return hasRow("d.wav"); }));
    EXPECT_EQ(urgentFileScans(), 2u);
    EXPECT_TRUE(hasRow("c.wav")) << "scanned as added, not moved";
    EXPECT_FALSE(cache->forgetMissingPath(filePath(old).get(), false)) << "it left the missing list";
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
