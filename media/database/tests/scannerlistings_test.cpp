/*
 * Checks what the scanner listings make of stored rows: a tree of folders, the files directly in a
 * folder, and the scan states of folders. A case adds rows, commits them, runs a listing into info
 * objects and compares those, mostly as text. Row paths are relative to "/Volumes/Lib"; a listing
 * returns 0 when it could read and 1 when it refused.
 */
#include "media/database/mediabaseinfos.h"
#include "media/database/scannerlistings.h"
#include "media/database/tests/mediareads_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class ScannerListingsTest : public MediaReadsFixture
{
protected:
    // Every edge of the tree below the folder info, sorted: "folder => sub-folder"
    // and "folder <- file" (folders' files marked with a closing "/").
    static std::vector<std::string> edgesOf(MediaBaseFolderInfo& folder)
    {
        std::vector<std::string> edges;
        collectEdges(folder, edges);
        std::ranges::sort(edges);
        return edges;
    }

    // Walks depth first: a folder's files, then each sub-folder followed by everything below it.
    // Nothing is filtered out, so a file or folder attached twice yields a duplicate edge and
    // fails the comparison.
    static void collectEdges(MediaBaseFolderInfo& folder, std::vector<std::string>& edges)
    {
        const std::string from = folder.getPath()->toUtf8String();
        for (int32 i = 0; i < folder.getFiles().getCount(); ++i)
        {
            auto* file = static_cast<MediaBaseFileInfo*>(folder.getFiles().at(i));
            edges.push_back(from + " <- " + file->getPath()->toUtf8String() + (file->isFolder() ? "/" : ""));
        }
        for (int32 i = 0; i < folder.getSubFolders().getCount(); ++i)
        {
            auto* sub = static_cast<MediaBaseFolderInfo*>(folder.getSubFolders().at(i));
            edges.push_back(from + " => " + sub->getPath()->toUtf8String());
            collectEdges(*sub, edges);
        }
    }

    IPtr<MediaBaseFolderInfo> rootInfo(const std::string& text)
    {
        auto path = owned(FNPath::newFolderFromUtf8(text));
        return owned(new MediaBaseFolderInfo(path));
    }

    IPtr<RecordingReceiver> receiver = owned(new RecordingReceiver);
    // The source lives in the base fixture, so it is built before this member and outlives it.
    // Changes a case makes to it later, such as available = false, take effect in these listings.
    ScannerListings listings{source, nullptr};
};

TEST_F(ScannerListingsTest, FolderTreeMakesTheFoldersThatHaveNoRows)
{
    // The rows cover each way a folder becomes known: F has its own row, B and X/Y just contain
    // something, and X merely leads to Y. One row has no MediaType and one lies outside A; neither
    // may show up.
    addRow("A/top.wav", {{"MediaType", "'Audio'"}});
    addRow("A/F", {{"MediaType", "'Folder'"}});
    addRow("A/F/g.wav", {{"MediaType", "'Audio'"}});
    addRow("A/B/c.wav", {{"MediaType", "'Audio'"}});
    addRow("A/X/Y/d.wav", {{"MediaType", "'Audio'"}});
    addRow("A/X/Y/Z", {{"MediaType", "'Folder'"}});
    addRow("A/untyped.wav");
    addRow("Other/e.wav", {{"MediaType", "'Audio'"}});
    commitRows();

    auto root = rootInfo("/Volumes/Lib/A");
    EXPECT_EQ(listings.listFolders(root, receiver, false), 0);
    const std::string A = "/Volumes/Lib/A";
    // A stored folder appears twice, as a file entry of its parent ("<- .../F/") and as a
    // sub-folder ("=> .../F"). B, X and X/Y have no rows and get the "=>" edge alone.
    EXPECT_EQ(edgesOf(*root), (std::vector<std::string>{
                                  A + " <- " + A + "/F/",
                                  A + " <- " + A + "/top.wav",
                                  A + " => " + A + "/B",
                                  A + " => " + A + "/F",
                                  A + " => " + A + "/X",
                                  A + "/B <- " + A + "/B/c.wav",
                                  A + "/F <- " + A + "/F/g.wav",
                                  A + "/X => " + A + "/X/Y",
                                  A + "/X/Y <- " + A + "/X/Y/Z/",
                                  A + "/X/Y <- " + A + "/X/Y/d.wav",
                                  A + "/X/Y => " + A + "/X/Y/Z",
                              }));

    auto foldersOnly = rootInfo("/Volumes/Lib/A");
    EXPECT_EQ(listings.listFolders(foldersOnly, receiver, true), 0);
    // B is gone because nothing but an audio file pointed to it. X and X/Y remain, since they are
    // needed to reach the stored folder Z.
    EXPECT_EQ(edgesOf(*foldersOnly), (std::vector<std::string>{
                                         A + " <- " + A + "/F/",
                                         A + " => " + A + "/F",
                                         A + " => " + A + "/X",
                                         A + "/X => " + A + "/X/Y",
                                         A + "/X/Y <- " + A + "/X/Y/Z/",
                                         A + "/X/Y => " + A + "/X/Y/Z",
                                     }));
}

TEST_F(ScannerListingsTest, FolderTreeIsRefusedWhenItCannotBeRead)
{
    addRow("A/top.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    // No row was added for this volume, so its path cannot be listed.
    auto outside = rootInfo("/Volumes/Other/A");
    EXPECT_EQ(listings.listFolders(outside, receiver, false), 1);
    EXPECT_EQ(listings.listFolders(rootInfo("/Volumes/Lib/A"), nullptr, false), 1);
    receiver->canceled = true;
    auto cancelled = rootInfo("/Volumes/Lib/A");
    EXPECT_EQ(listings.listFolders(cancelled, receiver, false), 1);
    // A cancelled listing must leave the root empty rather than partly filled.
    EXPECT_TRUE(edgesOf(*cancelled).empty());
    // Cleared first, so that the last refusal can be due to the unavailable source alone.
    receiver->canceled = false;
    source.available = false;
    EXPECT_EQ(listings.listFolders(rootInfo("/Volumes/Lib/A"), receiver, false), 1);
}

TEST_F(ScannerListingsTest, FileListingReadsEveryColumnOfTheRow)
{
    addRow("A/stored.wav", {{"MediaType", "'Audio'"},
                            {"FileName", "'Shown Name.wav'"},
                            {"FileDModified", "1700000000123"},
                            {"FileWriteProtect", "1"}});
    addRow("A/Sub", {{"MediaType", "'Folder'"}, {"FileScanState", "'Px'"}});
    addRow("A/Sub/deeper.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    auto folder = owned(FNPath::newFolderFromUtf8("/Volumes/Lib/A"));

    CmArray all;
    all.setOwnership(CmContainer::kShared);
    EXPECT_EQ(listings.listFiles(folder, false, &all), 0);
    // The file and the folder directly in A count; "A/Sub/deeper.wav" lies one level further down
    // and is left out.
    ASSERT_EQ(all.getCount(), 2);
    auto* file = static_cast<MediaBaseFileInfo*>(all.at(0));
    auto* sub = static_cast<MediaBaseFileInfo*>(all.at(1));
    // The listing promises no order, so the two are told apart by kind before they are checked.
    if (file->isFolder()) std::swap(file, sub);
    // The last part of the path comes from the FileName column and not from the url, which ends in
    // "stored.wav".
    EXPECT_EQ(file->getPath()->toUtf8String(), "/Volumes/Lib/A/Shown Name.wav");
    EXPECT_EQ(file->getModificationDate(), 1700000000123u);
    EXPECT_EQ(file->getDepth(), 2);
    EXPECT_TRUE(file->isWriteProtected());
    // This row has no FileScanState and the folder row has no FileWriteProtect: absent values read
    // as an empty text and as false.
    EXPECT_TRUE(file->getScanState().isEmpty());
    EXPECT_EQ(file->getRefCount(), 1) << "the shared container holds the only reference";
    EXPECT_TRUE(sub->isFolder());
    EXPECT_TRUE(sub->getPath()->isFolder());
    EXPECT_FALSE(sub->isWriteProtected());
    EXPECT_EQ(Sqlite::utf8Copy(sub->getScanState()).text8(), std::string("Px"));
    // Infos order by path: ".../Shown Name.wav" before ".../Sub".
    EXPECT_GT(sub->compare(file), 0);
    // An object of another type, here a path, compares as -1.
    EXPECT_EQ(file->compare(folder.get()), -1);

    CmArray files;
    files.setOwnership(CmContainer::kShared);
    // With true, folder rows are skipped, leaving the one file.
    EXPECT_EQ(listings.listFiles(folder, true, &files), 0);
    ASSERT_EQ(files.getCount(), 1);
    EXPECT_FALSE(static_cast<MediaBaseFileInfo*>(files.at(0))->isFolder());

    auto outside = owned(FNPath::newFolderFromUtf8("/Volumes/Other/A"));
    EXPECT_EQ(listings.listFiles(outside, false, &files), 1);
}

TEST_F(ScannerListingsTest, ScanStatesOfEveryStoredFolder)
{
    addRow("A", {{"MediaType", "'Folder'"}, {"FileScanState", "'N'"}});
    addRow("Elsewhere/Deep", {{"MediaType", "'Folder'"}, {"FileScanState", "''"}});
    addRow("A/file.wav", {{"MediaType", "'Audio'"}, {"FileScanState", "'X'"}});
    commitRows();
    auto folder = owned(FNPath::newFolderFromUtf8("/Volumes/Lib/A"));
    CmArray states;
    states.setOwnership(CmContainer::kShared);
    // Returns stored folders beyond the given one: "Elsewhere/Deep" is not below A and is still
    // listed. The state 'X' belongs to a file row and is not, while the folder with an empty state
    // is.
    EXPECT_EQ(listings.readScanStates(folder, &states), 0);
    ASSERT_EQ(states.getCount(), 2);
    std::vector<std::string> seen;
    for (int32 i = 0; i < states.getCount(); ++i)
    {
        auto* state = static_cast<QmMedia::MediaBaseScanStateInfo*>(states.at(i));
        EXPECT_TRUE(state->getPath()->isFolder());
        seen.push_back(state->getPath()->toUtf8String() + " " + std::to_string(state->getDepth()) + " '" +
                       Sqlite::utf8Copy(state->getScanState()).text8() + "'");
    }
    std::ranges::sort(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"/Volumes/Lib/A 1 'N'", "/Volumes/Lib/Elsewhere/Deep 2 ''"}));

    auto* first = static_cast<QmMedia::MediaBaseScanStateInfo*>(states.at(0));
    EXPECT_STREQ(first->isA(), "QmMedia::MediaBaseScanStateInfo");
    EXPECT_TRUE(first->isTypeOf("CmObject"));
    EXPECT_TRUE(first->isTypeOf("FObject"));
    // Passing false asks about the object's own class alone, so a base class no longer matches.
    EXPECT_FALSE(first->isTypeOf("CmObject", false));
    auto copy = owned(first->clone());
    // The clone refers to the same path object instead of a copy of it.
    EXPECT_EQ(copy->getPath(), first->getPath());
    EXPECT_EQ(copy->compare(first), 0);
    EXPECT_EQ(copy->compare(folder.get()), -1);

    auto outside = owned(FNPath::newFolderFromUtf8("/Volumes/Other"));
    EXPECT_EQ(listings.readScanStates(outside, &states), 1);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
