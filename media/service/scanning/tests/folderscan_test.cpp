/*
 * Builds small trees on disk, lets the media service include them, and compares what the scan left
 * behind with what is expected. The evidence comes from three places: the lines logged by the
 * cache, the rows read back from the database, and the scan states held in memory. An include
 * through the fixture runs synchronously and then waits for the writer, so rows may be read
 * straight after it; cases that call the cache or the database directly have to wait themselves.
 * Taking log lines empties the log, so a case drops earlier lines before the step it measures and
 * takes the new ones only once.
 */
#include "media/service/scanning/tests/folderscan_testsupport.h"

#include "media/model/variantvalues.h"
#include "media/service/scanning/scanrequestparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

// The folder scan against a real database file. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Testing::folderPath;
using Testing::FolderScanTest;

// For the folder "/t/Kit" and 7 this gives "/t/Kit/Loop 7.wav". The ending matters, because the
// test registry builds media for ".wav" names only.
std::string numbered(const std::string& folder, int i)
{
    return folder + "/Loop " + std::to_string(i) + ".wav";
}

class FolderScanRunTest : public FolderScanTest
{
protected:
    // "Kit" with 25 ".wav" files and "Kit/Sub" with 3.
    void makeKit()
    {
        // Together with the folder "Sub" these make 26 entries directly in the kit, which is two
        // batches of ten and one of six.
        for (int i = 0; i < 25; ++i)
            makeFile(numbered(kit(), i));
        for (int i = 0; i < 3; ++i)
            makeFile(numbered(sub(), i));
    }
    std::string kit() const { return tree() + "/Kit"; }
    std::string sub() const { return kit() + "/Sub"; }

    // The "FileSystemCache::updateDb" lines since the last call.
    std::vector<std::string> updateLines() { return matching(takeLines(), "FileSystemCache::updateDb"); }

    // The number of folders from the kit up to "/", both included.
    size_t chainLength() const
    {
        // Starts at 1 for "/", which the loop stops at without counting. A kit at
        // "/tmp/t/tree/Kit" takes four rounds and gives 5.
        size_t count = 1;
        for (std::filesystem::path path = kit(); path != path.root_path(); path = path.parent_path())
            ++count;
        return count;
    }
};

TEST_F(FolderScanRunTest, ASynchronousIncludeWritesTheTreeInBatchesOfTenAndMarksItComplete)
{
    makeKit();
    // Drops what was logged before the include, so that the comparison with the whole list of
    // lines below holds.
    takeLines();
    include(kit());

    const auto lines = updateLines();
    // The kit and the folders above it are expected first, in one line of their own that is not
    // cut into tens. Then come the 26 entries of the kit as 10, 10 and 6, and last the 3 files of
    // "Sub".
    const std::string chain =
        "FileSystemCache::updateDb Insert " + std::to_string(chainLength()) + ", Update 0\n";
    const std::vector<std::string> expected = {chain, "FileSystemCache::updateDb Insert 10, Update 0\n",
                                               "FileSystemCache::updateDb Insert 10, Update 0\n",
                                               "FileSystemCache::updateDb Insert 6, Update 0\n",
                                               "FileSystemCache::updateDb Insert 3, Update 0\n"};
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(fileRowCount(), 28u);
    const auto folders = rows("FileScanState", true);
    EXPECT_EQ(folders.size(), chainLength() + 1) << "the sub-folder, the kit and each folder above it";
    EXPECT_EQ(folders.at(kit()), "");
    EXPECT_EQ(folders.at(sub()), "");
    EXPECT_TRUE(folders.contains("/"));
    EXPECT_EQ(stateOf(kit()), kCompletelyScanned);
    EXPECT_EQ(stateOf(sub()), kCompletelyScanned);

    auto file = owned(FNPath::newFromUtf8(numbered(kit(), 7)));
    IPtr<IMedium> medium = owned(base->lookupMedium(file.get()));
    ASSERT_TRUE(medium);
    IAttributes* attributes = medium->getAttributes();
    EXPECT_EQ(pathTextUtf8(attributesFilePath(attributes)), numbered(kit(), 7));
    FVariant name;
    ASSERT_EQ(attributes->get("FileName", name), kResultOk);
    String text;
    text.fromVariant(name);
    text.toMultiByte(65001);
    EXPECT_STREQ(text.text8(), "Loop 7.wav");
    FVariant size;
    ASSERT_EQ(attributes->get("FileSize", size), kResultOk);
    // The files are made empty, so 0 here is the true size; the check above it shows that the
    // value is present at all.
    EXPECT_EQ(size.getInt(), 0);
}

TEST_F(FolderScanRunTest, ForcedRescansWriteOnlyWhatChangedOnDisk)
{
    makeKit();
    include(kit());
    takeLines();

    include(kit(), true);
    const auto unchanged = updateLines();
    // One line for the chain of folders down to the kit, then one for the kit and one for "Sub".
    // Only the last two are compared, so the content of the chain's line is left open.
    ASSERT_EQ(unchanged.size(), 3u);
    EXPECT_EQ(unchanged[1], "FileSystemCache::updateDb Insert 0, Update 0\n");
    EXPECT_EQ(unchanged[2], "FileSystemCache::updateDb Insert 0, Update 0\n");

    // Read before the file is stamped again. The old stamp is 1700000000 and the new one
    // 1700000001, so the column must grow by exactly one, whatever point in time it counts from.
    const int64 stored = std::stoll(rows("FileDModified").at(numbered(kit(), 4)));
    std::filesystem::remove(numbered(kit(), 3));
    stamp(numbered(kit(), 4), 1700000001);
    include(kit(), true);
    // The line break in the search text keeps counts such as "Update 10" from matching. The
    // removed file must not show up as an update; it shows as a missing row and as 27 files
    // instead of 28.
    EXPECT_EQ(matching(updateLines(), "Update 1\n").size(), 1u);
    EXPECT_FALSE(rows("FileDModified").contains(numbered(kit(), 3)));
    EXPECT_EQ(std::stoll(rows("FileDModified").at(numbered(kit(), 4))), stored + 1);
    EXPECT_EQ(fileRowCount(), 27u);

    const std::string locked = numbered(kit(), 5);
    const std::string before = rows("FileDModified").at(locked);
    // Changing permissions leaves the modification time alone, so the rescan has to notice the
    // write protection by itself. The flag must reach the row although no update line reports a
    // rewritten medium.
    std::filesystem::permissions(locked, std::filesystem::perms(0444));
    include(kit(), true);
    EXPECT_TRUE(matching(updateLines(), "Update 1\n").empty()) << "no medium is rewritten";
    EXPECT_EQ(rows("FileWriteProtect").at(locked), "1");
    EXPECT_EQ(rows("FileDModified").at(locked), before);

    std::filesystem::permissions(locked, std::filesystem::perms(0644));
    include(kit(), true);
    // Lifting the protection clears the column to NULL; it does not store a 0.
    EXPECT_EQ(rows("FileWriteProtect").at(locked), "<null>");
}

// A file renamed while no scan ran keeps what only the catalogue knows of it when its
// old row is its one match by modification date and size, and that row matches no other
// new file; look-alikes and a file of another size come back without it.
TEST_F(FolderScanRunTest, ARenamedFileKeepsItsRatingWhenItsOldRowIsItsOnlyMatch)
{
    // All four files are empty, so only the dates tell them apart. "b" and "c" share one date and
    // are therefore look-alikes, while "a" and "d" each have a date of their own.
    const std::vector<std::pair<std::string, int64>> files = {
        {"a.wav", 1700000100}, {"b.wav", 1700000200}, {"c.wav", 1700000200}, {"d.wav", 1700000300}};
    for (const auto& [name, seconds] : files)
        makeFile(kit() + "/" + name, seconds);
    include(kit());
    for (const auto& [name, seconds] : files)
    {
        // The rating goes into the catalogue only and the file on disk stays as it is, so a rescan
        // cannot get it back by reading the file.
        auto rating = owned<IAttributes>(new PAttributes);
        rating->set("MediaRating", FVariant(int64{4}), 2);
        base->updateAttributes(owned(FNPath::newFromUtf8(kit() + "/" + name)).get(), rating.get(), false);
    }
    waitForWriter();
    // Makes sure a rating was really stored for "d"; without it the later "<null>" of "e" would
    // prove nothing.
    ASSERT_EQ(rows("MediaRating").at(kit() + "/d.wav"), "4");

    // A rename keeps date and size. "a2" thus matches only the old row of "a", whereas "b2" and
    // "c2" both match the old rows of "b" and "c", and neither may take a rating.
    for (const char* name : {"a", "b", "c"})
        std::filesystem::rename(kit() + "/" + name + ".wav", kit() + "/" + name + "2.wav");
    std::filesystem::remove(kit() + "/d.wav");
    std::ofstream(kit() + "/e.wav") << "longer";
    // The stream of the line before is a temporary and already closed, so no late write can move
    // the date again. "e" now has the date of the removed "d" but six bytes instead of none.
    stamp(kit() + "/e.wav", 1700000300);
    include(kit(), true);

    const std::map<std::string, std::string> expected = {
        {kit(), "<null>"},          {kit() + "/a2.wav", "4"},      {kit() + "/b2.wav", "<null>"},
        {kit() + "/c2.wav", "<null>"}, {kit() + "/e.wav", "<null>"}};
    auto ratings = rows("MediaRating");
    // Leaves the kit and what lies below it. Comparing the whole map then also proves that the
    // rows of the old names are gone.
    std::erase_if(ratings, [&](const auto& row) { return !row.first.starts_with(kit()); });
    EXPECT_EQ(ratings, expected);
}

TEST_F(FolderScanRunTest, NamesThatDifferOnlyInCaseAreRowsOfTheirOwn)
{
    const std::string upper = tree() + "/Case/Kick.wav";
    const std::string lower = tree() + "/Case/kick.wav";
    makeFile(upper);
    makeFile(lower);
    include(tree() + "/Case");
    ASSERT_TRUE(rows().contains(upper));
    ASSERT_TRUE(rows().contains(lower));

    takeLines();
    include(tree() + "/Case", true);
    const auto rescan = updateLines();
    // One line for the chain of folders and one for "Case". The second must be all zeros: if the
    // two names were taken for one another, the rescan would write something.
    ASSERT_EQ(rescan.size(), 2u);
    EXPECT_EQ(rescan[1], "FileSystemCache::updateDb Insert 0, Update 0\n");

    const std::string renamed = tree() + "/Case/KICK.wav";
    std::filesystem::rename(lower, renamed);
    include(tree() + "/Case", true);
    EXPECT_TRUE(rows().contains(upper));
    EXPECT_TRUE(rows().contains(renamed));
    EXPECT_FALSE(rows().contains(lower));
}

TEST_F(FolderScanRunTest, ANewFileThatDoesNotOpenWaitsForARescanOutsideFactoryScans)
{
    makeFile(tree() + "/Closed/Open.wav");
    makeFile(tree() + "/Closed/Locked.wav");
    // The fault goes by file name alone. The registry then gets no stream and builds no medium,
    // although the file is listed on disk.
    files->closedName = u"Locked.wav";

    include(tree() + "/Closed");
    EXPECT_TRUE(rows().contains(tree() + "/Closed/Open.wav"));
    EXPECT_FALSE(rows().contains(tree() + "/Closed/Locked.wav"));
    EXPECT_EQ(cache->getRescanTriggers().count(), 1);
    EXPECT_EQ(matching(takeLines(),
                       "FileSystemCache::triggerRescan in 0.1s for: " + tree() + "/Closed/Locked.wav\n")
                  .size(),
              1u);

    include(tree() + "/Closed", true, true);
    EXPECT_FALSE(rows().contains(tree() + "/Closed/Locked.wav"));
    // The one trigger is still that of the first include, so an unchanged count means that the
    // factory scan added none.
    EXPECT_EQ(cache->getRescanTriggers().count(), 1) << "a factory scan queues no rescan";
}

TEST_F(FolderScanRunTest, AMissingPathIsLoggedAndRemembered)
{
    const std::string gone = tree() + "/Gone";
    auto paths = Testing::pathList({gone});
    auto receiver = owned(new Testing::CountingReceiver);
    cache->scanPaths(Testing::requestFor(paths.get(), receiver.get()));
    EXPECT_EQ(
        matching(takeLines(), "FileSystemCache::checkScanPrecautions: " + gone + " !!!does not Exist!!!\n")
            .size(),
        1u);
    // The order matters: the first call must still find the path, and after it the second must
    // not.
    EXPECT_TRUE(cache->forgetMissingPath(folderPath(gone).get(), true));
    EXPECT_FALSE(cache->forgetMissingPath(folderPath(gone).get(), false));
}

// Entries that no path can name stay out of the catalogue, each with a line that says
// which and why; a name with a newline is an ordinary name.
TEST_F(FolderScanRunTest, EntriesNoPathCanNameAreLeftOutWithALineEach)
{
    makeFile(kit() + "/Kick.wav");
    makeFile(kit() + "/two\nlines.wav");
    makeFile(kit() + "/bad\xFF.wav");
    // The folder itself has the bad name, so the file inside gets neither a row nor a line of its
    // own; one line for the folder is enough.
    makeFile(kit() + "/Odd\xFE/Inside.wav");
    takeLines();
    include(kit());

    const auto stored = rows("MediaType");
    EXPECT_TRUE(stored.contains(kit() + "/Kick.wav"));
    EXPECT_TRUE(stored.contains(kit() + "/two\nlines.wav"));
    EXPECT_EQ(fileRowCount(), 2u);
    auto leftOut = matching(takeLines(), ": left out [");
    // The order in which a folder is listed is not fixed. Sorted by bytes, "Odd" comes before
    // "bad".
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, (std::vector<std::string>{
                           "FileSystemCache::scanFolder: left out [" + kit() + "/Odd\\xFE]: its name is not valid UTF-8\n",
                           "FileSystemCache::scanFolder: left out [" + kit() + "/bad\\xFF.wav]: its name is not valid UTF-8\n",
                       }));
}

TEST_F(FolderScanRunTest, ASingleContainerFileBringsItsInnerMediaAlong)
{
    const std::string kitFile = tree() + "/Drums.kit.wav";
    makeFile(kitFile);
    auto paths = Testing::pathList({kitFile});
    auto receiver = owned(new Testing::CountingReceiver);
    ScanRequest request = Testing::requestFor(paths.get(), receiver.get());
    request.singleFileScan = 1;
    request.deep = 1;
    cache->scanPaths(request);
    // The cache is called directly here, so the wait that the fixture's include brings along has
    // to be made by hand.
    waitForWriter();
    const auto stored = rows("MediaType");
    EXPECT_EQ(stored.at(kitFile), "Audio");
    // No such file exists on disk; the path comes from the container medium, which hands out its
    // two inner media below its own path.
    EXPECT_EQ(stored.at(kitFile + "/Hit 1.wav"), "Audio");
    EXPECT_EQ(stored.at(kitFile + "/Hit 2.wav"), "Audio");
    EXPECT_EQ(matching(takeLines(), "FileSystemCache::scanFile: " + kitFile + "\n").size(), 1u);
}

TEST_F(FolderScanRunTest, AListingThatFailsHalfWayRemovesNoRow)
{
    makeKit();
    include(kit());
    ASSERT_EQ(fileRowCount(), 28u);

    // Set only after the first include, so that full rows exist to be lost. The listing now ends
    // with an error after 2 of the 26 entries, and the unlisted ones must not count as deleted.
    files->brokenListingName = u"Kit";
    files->listingStopsAfter = 2;
    include(kit(), true);
    EXPECT_EQ(fileRowCount(), 28u);
    EXPECT_EQ(stateOf(kit()), kPartiallyScanned);
}

TEST_F(FolderScanRunTest, StoredLettersBringTheScanStatesOfATreeBack)
{
    const std::string top = tree() + "/Top";
    for (const char* name : {"Done", "Out", "New"})
        std::filesystem::create_directories(top + "/" + name);
    include(top);
    const std::pair<std::string, const char*> letters[] = {
        {top, "P"}, {top + "/Done", ""}, {top + "/Out", "X"}, {top + "/New", "N"}};
    for (const auto& [folder, text] : letters)
    {
        auto values = owned<IAttributes>(new PAttributes);
        values->set("FileScanState", FVariant(text), 10);
        auto path = owned(FNPath::newFolderFromUtf8(folder));
        base->updateAttributes(path.get(), values.get(), false);
    }
    // The letters must be in the database before the states are read back from it.
    waitForWriter();

    cache->updateScanStatesFromDatabase(folderPath(top).get());
    EXPECT_EQ(stateOf(top + "/Done"), kCompletelyScanned);
    // This and the next check carry the case: "Done" was scanned by the include anyway, while
    // these two states can only come from the stored letters.
    EXPECT_EQ(stateOf(top + "/Out"), kExcluded);
    EXPECT_EQ(stateOf(top + "/New"), kNotScanned);
}

// "Kit" holds "Sub", "Other" and "Kept". Once "Other" and "Sub" are excluded the kit
// and every folder above it (below "/") are completely scanned with the
// partially-excluded flag, "x"; only an exclusion that also leaves the databases
// writes that into the stored rows.
TEST_F(FolderScanRunTest, AnExclusionFromTheDatabasesWritesTheNewLettersUpTheChain)
{
    const std::string other = kit() + "/Other";
    const std::string kept = kit() + "/Kept";
    makeKit();
    makeFile(numbered(other, 0));
    makeFile(numbered(kept, 0));
    include(kit());

    // The first flag is false here and true for "Sub" below, which is the difference between
    // keeping the rows and removing them.
    states->exclude(folderPath(other).get(), false, false);
    waitForWriter();
    bool flag = false;
    ASSERT_EQ(stateOf(kit(), &flag), kCompletelyScanned);
    ASSERT_TRUE(flag);
    auto folders = rows("FileScanState", true);
    EXPECT_EQ(folders.at(kit()), "") << "rows kept, letters left as they were";
    EXPECT_EQ(folders.at(other), "");
    EXPECT_EQ(folders.at(tree()), "");

    states->exclude(folderPath(sub()).get(), true, false);
    waitForWriter();
    folders = rows("FileScanState", true);
    EXPECT_FALSE(folders.contains(sub())) << "removed before the letters are written";
    EXPECT_EQ(folders.at(kept), "") << "not on the way up";
    EXPECT_EQ(folders.at(other), "");
    // Walks the same way as the chain count but leaves "/" out, since the loop ends before
    // handling it.
    for (std::filesystem::path path = kit(); path != path.root_path(); path = path.parent_path())
    {
        EXPECT_EQ(folders.at(path.string()), "x") << path;
        // Reset in each round, so that a true left from the folder before cannot pass for this
        // one.
        flag = false;
        EXPECT_EQ(stateOf(path.string(), &flag), kCompletelyScanned) << path;
        EXPECT_TRUE(flag) << path;
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
