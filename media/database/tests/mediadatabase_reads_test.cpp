/*
 * Checks the read calls of the database object: counting, looking up, listing files and reading
 * scan states. One case asks an object with no file behind it. The other fills a real file with
 * one volume and three media rows and sends the same folder through several reads, so the answers
 * can be compared with one another.
 */
#include "cm/cmarray.h"
#include "media/database/mediabaseinfos.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/database/tests/mediareads_testsupport.h"
#include "media/model/scanrequest.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using MediaDataBaseReads = MediaDataBaseTest;

TEST_F(MediaDataBaseReads, AFileThatCoversNothingIsNotAsked)
{
    IPtr<MediaDataBase> unopened = newDatabase();
    auto folder = owned(FNPath::newFolderFromUtf8("/Volumes/Lib/A"));
    // Without a file the reads answer "nothing found" and do not fail; lookupChilds returns 1,
    // where the search that runs in the next case returns 0, and the receiver gets no block.
    EXPECT_EQ(unopened->countMedia(folder, 0), 0);
    EXPECT_FALSE(owned(unopened->lookupMedium(folder)));

    auto receiver = owned(new RecordingReceiver);
    ScanRequest request;
    request.receiver = receiver.get();
    EXPECT_EQ(unopened->lookupChilds(request), 1);
    EXPECT_EQ(receiver->pendingAdded, 0);
    EXPECT_TRUE(receiver->blockSizes().empty());
}

TEST_F(MediaDataBaseReads, ReadsGoThroughTheFilesVolumesAndPool)
{
    const std::string file = folder / "varnhold3.db";
    IPtr<MediaDataBase> database = open(file);
    auto root = owned(FNPath::newFolderFromUtf8("/Volumes/Lib"));
    Volume* volume = database->createVolume(root, 0);
    ASSERT_NE(volume, nullptr);
    const std::string id = std::to_string(volume->getId());
    // The listing columns, which the attributes of a full service would have made.
    for (const char* column : {"MediaType", "FileName", "FileDModified", "FileWriteProtect", "FileScanState"})
        execOn(file, std::string("ALTER TABLE media ADD COLUMN ") + column);
    // Media urls name the volume by its id and not by its path, hence the id taken from the volume
    // just made. Folder A gets a file and a subfolder, B a file that must not show up in the
    // results for A.
    execOn(file, "INSERT INTO media (url, depth, volume_id, MediaType) VALUES ('file://" + id +
                     "/A/x.wav', 2, " + id + ", 'Audio'), ('file://" + id + "/A/Sub', 2, " + id +
                     ", 'Folder'), ('file://" + id + "/B/y.wav', 2, " + id + ", 'Audio')");
    auto folderA = owned(FNPath::newFolderFromUtf8("/Volumes/Lib/A"));
    EXPECT_EQ(database->countMedia(folderA, 0), 2);
    EXPECT_EQ(database->countMedia(owned(FNPath::newFolderFromUtf8("/Volumes/Other")), 0), 0);

    auto receiver = owned(new RecordingReceiver);
    auto paths = owned(new ListAdapter<IPath>);
    paths->addItem(folderA->asInterface());
    ScanRequest request;
    request.receiver = receiver.get();
    request.pathList = paths.get();
    request.rootSearch = 0;
    request.setFilterStrategy(kUrlsGlob);
    EXPECT_EQ(database->lookupChilds(request), 0);
    std::vector<std::string> found = receiver->delivered();
    // Sorted because the order of delivery is not what is tested.
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"/Volumes/Lib/A/Sub", "/Volumes/Lib/A/x.wav"}));

    CmArray listed;
    listed.setOwnership(CmContainer::kShared);
    EXPECT_EQ(database->listFiles(folderA, true, &listed), 0);
    // Folder A holds two rows, but the folder entry is not a file, which leaves x.wav.
    ASSERT_EQ(listed.getCount(), 1);
    auto* info = static_cast<MediaBaseFileInfo*>(listed.at(0));
    EXPECT_EQ(info->getPath()->toUtf8String(), "/Volumes/Lib/A/x.wav");
    EXPECT_EQ(info->getDatabase(), database.get());

    CmArray states;
    states.setOwnership(CmContainer::kShared);
    EXPECT_EQ(database->readScanStates(folderA, &states), 0);
    EXPECT_EQ(states.getCount(), 1);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
