/*
 * Tests the rules that decide which paths a media browser shows, scans or treats as free of a
 * pending import, against a fake file system instead of the real disk. The fixture fills the fake
 * with volumes, folders, files and hidden marks and puts it in place; a test then creates its own
 * states object, may add to its never-show, never-hide and import lists, asks its questions and
 * releases the object. Volumes are partly taken in when the states are created, so it matters
 * whether a test changes the fake before or after that. The last test runs questions and list
 * changes on several threads at once.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/browsestates.h"
#include "media/model/tests/fakenativefiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Quelmarsh::Testing::Ref;
using Testing::FakeNativeFiles;
using Testing::ScopedNativeFiles;

Ref<FNPath> folder(const std::string& text)
{
    return Ref<FNPath>(FNPath::newFolderFromUtf8(text));
}

Ref<FNPath> file(const std::string& text)
{
    return Ref<FNPath>(FNPath::newFromUtf8(text));
}

// A start-up volume "/", a data volume, a volume the system does not show and a
// removable one, with a few folders and files on them.
class BrowseStatesTest : public testing::Test
{
protected:
    BrowseStatesTest()
    {
        // The number is the volume's kind as the system reports it. Kind 0 marks a volume the
        // system does not show; the tests below accept 2 and 32 for scanning and refuse 4 and 8.
        files.volumes = {{"/", 2},     {"/Vol", 2}, {"/run/hid", 0}, {"/media/stick", 4},
                         {"/net", 32}, {"/cd", 8}};
        // Paths such as "/tmp/qm-user/x" and "/run/hid/x" are entered as existing folders, so when
        // they are refused the reason is a list or volume rule and not a missing folder.
        files.folders = {"/Vol/Lib",
                         "/Vol/Lib/Pack",
                         "/Vol/Lib/NoShow",
                         "/Vol/Lib/NoShow/a",
                         "/Vol/Lib/.hid",
                         "/Vol/Lib/.shown",
                         "/Vol/Lib/.shown/deep",
                         "/Vol/Lib/.quelmarsh",
                         "/Vol/Lib/.quelmarsh/sub",
                         "/Vol/Lib/.Quelmarsh",
                         "/tmp/qm-user/x",
                         "/run/hid/x"};
        files.files = {"/Vol/Lib/a.wav", "/Vol/Lib/skip.wav", "/Vol/Lib/.quelmarsh/sub/a.wav"};
        files.hidden = {"/Vol/Lib/.hid", "/Vol/Lib/.shown", "/Vol/Lib/.shown/deep"};
        files.listing["/"] = {{"/Applications", kPathFolder},
                              {"/.hidden", kPathFolder},
                              {"/notes.txt", kPathFile},
                              {"/Users", kPathFolder},
                              {"/run", kPathFolder}};
        files.hidden.insert("/.hidden");
    }

    FakeNativeFiles files;
    // Declared after the fake it refers to, so it is destroyed first and the fake outlives its
    // use.
    ScopedNativeFiles scope{files};
};

TEST_F(BrowseStatesTest, BrowsableByListsHiddenFlagsAndTheLibraryFolder)
{
    auto* states = new BrowseStates;
    // The list takes over the creation reference, which is why the path is passed with release()
    // and not get().
    states->neverShow(folder("/Vol/Lib/NoShow").release());
    states->neverShow(file("/Vol/Lib/skip.wav").release());
    states->neverHide(folder("/Vol/Lib/.shown/deep").release());
    // Mounted after the states were made, so only the volume test knows it.
    files.volumes.push_back({"/late", 0});

    struct Case
    {
        std::string text;
        uint16 kind;
        int32 flags;
        bool browsable;
    };
    // The flags switch off questions to the disk, not the list rules: the missing file is refused
    // with 0 and accepted with 3, and "/late/x" is still refused with 1 because its volume is
    // asked for. A row that expects true with flags 0 therefore needs its path entered in the fake
    // with the matching kind.
    const Case cases[] = {
        {"/Vol/Lib", kPathFolder, 0, true},
        {"/Vol/Lib/a.wav", kPathFile, 0, true},
        {"/tmp/qm-user", kPathFolder, 0, false},
        {"/tmp/qm-user/x", kPathFolder, 0, false},
        {"/run/hid/x", kPathFolder, 0, false},
        {"/run/hid/x", kPathFolder, 2, false}, // the volume is on the never-show list too
        {"/Vol/Lib/NoShow", kPathFolder, 0, false},
        {"/Vol/Lib/NoShow/a", kPathFolder, 0, false},
        {"/Vol/Lib/skip.wav", kPathFile, 0, false},
        {"/Vol/Lib/skip.wav/x", kPathFolder, 3, true}, // a never-show file blocks only itself
        {"/Vol/Lib/.hid", kPathFolder, 0, false},
        {"/Vol/Lib/.shown", kPathFolder, 0, true},      // above a never-hide entry
        {"/Vol/Lib/.shown/deep", kPathFolder, 0, true}, // on the list
        {"/Vol/Lib/.quelmarsh", kPathFolder, 0, false},
        {"/Vol/Lib/.quelmarsh/sub/a.wav", kPathFile, 0, false},
        {"/Vol/Lib/.Quelmarsh", kPathFolder, 0, true}, // the name is matched with case
        {"/Vol/Lib/missing.wav", kPathFile, 0, false},
        {"/Vol/Lib/missing.wav", kPathFile, 3, true},
        {"/Vol/Lib/a.wav", kPathFolder, 0, false}, // no folder there
        {"/late/x", kPathFolder, 1, false},        // on a volume the system does not show
        {"/late/x", kPathFolder, 3, true},
    };
    for (const Case& c : cases)
    {
        auto path = c.kind == kPathFolder ? folder(c.text) : file(c.text);
        EXPECT_EQ(states->isBrowsable(path->asInterface(), c.flags), c.browsable)
            << c.text << " flags " << c.flags;
    }
    EXPECT_FALSE(states->isBrowsable(nullptr, 0));
    states->release();
}

TEST_F(BrowseStatesTest, FlagsThreeAskNothingOfTheDiskButKeepTheOtherRules)
{
    auto* states = new BrowseStates;
    states->neverShow(folder("/Vol/Lib/NoShow").release());
    // Starts the count here, so that questions asked while the states were set up do not enter
    // into it.
    files.diskQuestions = 0;

    EXPECT_TRUE(states->isBrowsable(folder("/Vol/Lib").get()->asInterface(), 3));
    EXPECT_TRUE(states->isBrowsable(file("/Nowhere/missing.wav").get()->asInterface(), 3));
    EXPECT_FALSE(states->isBrowsable(folder("/Vol/Lib/NoShow/a").get()->asInterface(), 3));
    EXPECT_FALSE(states->isBrowsable(folder("/Vol/Lib/.hid").get()->asInterface(), 3));
    EXPECT_FALSE(states->isBrowsable(folder("/Vol/Lib/.quelmarsh/sub").get()->asInterface(), 3));
    EXPECT_EQ(files.diskQuestions, 0);

    // The counterpart with flags 0 shows that the counter does move, so the zero above means
    // something.
    EXPECT_TRUE(states->isBrowsable(folder("/Vol/Lib").get()->asInterface(), 0));
    EXPECT_EQ(files.diskQuestions, 2) << "folderExists and getVolumeKind";
    states->release();
}

TEST_F(BrowseStatesTest, NeverShowKeepsOneOfEqualPaths)
{
    auto* states = new BrowseStates;
    auto first = folder("/Vol/Lib/NoShow");
    auto second = folder("/vol/lib/noshow");
    // The extra reference is the one handed to the list; the Ref keeps its own. Both paths thus
    // start at 2, and a drop to 1 shows that the list has let go. The second path differs only in
    // case, which counts as equal.
    first->addRef();
    second->addRef();
    states->neverShow(first.get());
    states->neverShow(second.get());
    EXPECT_EQ(first->getRefCount(), 2) << "kept by the list";
    EXPECT_EQ(second->getRefCount(), 1) << "released as a duplicate";
    // Null must be accepted and leave the list as it is.
    states->neverShow(nullptr);
    states->release();
    EXPECT_EQ(first->getRefCount(), 1);
}

// The root folders of the states as texts.
std::vector<std::string> rootFolderTexts(BrowseStates& states)
{
    std::vector<std::string> roots;
    ITList<IPath>* list = states.getRootFolders();
    for (int32 i = 0; i < list->size(); ++i)
    {
        // Makes a new path from the list's entry, because the text is read from the concrete
        // class; the Ref releases that copy.
        Ref<FNPath> copy(FNPath::fromIPath(static_cast<IPath2*>(list->at(i))));
        roots.push_back(copy->toUtf8String());
    }
    return roots;
}

TEST_F(BrowseStatesTest, StartUpVolumeFoldersAndVolumes)
{
    auto* states = new BrowseStates;
    // Of the five items the fake lists under "/", the file and the hidden folder drop out; the
    // order of the rest is kept.
    const std::vector<std::string> roots = rootFolderTexts(*states);
    // "/run" holds a volume the system does not show, but is itself on the shown one.
    EXPECT_EQ(roots, (std::vector<std::string>{"/Applications", "/Users", "/run"}));

    std::vector<std::string> volumes;
    for (int32 i = 0; i < states->getVolumes().getCount(); ++i)
        volumes.push_back(static_cast<FPath*>(states->getVolumes().at(i))->toUtf8String());
    EXPECT_EQ(volumes, (std::vector<std::string>{"/", "/Vol"}));
    states->release();
}

// The system's listing of "/" names its items "//name": a top-level folder on the
// never-show list (here the temporary folder) must still be left out of the roots.
TEST_F(BrowseStatesTest, RootFoldersListedWithADoubleSlashKeepTheNeverShowRule)
{
    files.temporary = "/Scratch";
    // The lists hold the name with one slash, so the extra slash has to go before the comparison.
    // The surviving folder also comes out with a single one.
    files.listing["/"] = {{"//Scratch", kPathFolder}, {"//Library", kPathFolder}};
    auto* states = new BrowseStates;
    const std::vector<std::string> roots = rootFolderTexts(*states);
    EXPECT_EQ(roots, (std::vector<std::string>{"/Library"}));
    states->release();
}

TEST_F(BrowseStatesTest, PendingImportsHoldBackThePathAndItsFolders)
{
    auto* states = new BrowseStates;
    // The second argument is true when the import is over: false marks the path as pending, true
    // clears the mark.
    states->setImportPending(folder("/Vol/Lib/Pack").get()->asInterface(), false);
    // A pending import blocks its own path and the folders above it, not those below or beside it.
    // "/Vol/Lib/Packs" begins with the same letters as the pending path but is another folder, so
    // a bare text prefix must not count.
    const std::pair<std::string, bool> cases[] = {
        {"/Vol/Lib/Pack", false},    {"/Vol/Lib", false},  {"/Vol", false},
        {"/Vol/Lib/Pack/Sub", true}, {"/Vol/Other", true}, {"/Vol/Lib/Packs", true},
    };
    for (const auto& [text, free] : cases)
        EXPECT_EQ(states->hasNoPendingImport(folder(text).get()->asInterface()), free) << text;

    // Clearing finds the entry although the case differs; otherwise "/Vol" would stay blocked.
    states->setImportPending(folder("/vol/lib/pack").get()->asInterface(), true);
    EXPECT_TRUE(states->hasNoPendingImport(folder("/Vol").get()->asInterface()));
    states->release();
}

TEST_F(BrowseStatesTest, ScanningOnlyOnFixedAndNetworkVolumes)
{
    auto* states = new BrowseStates;
    // "/net/share" is not entered as a folder and is still accepted: the answer comes from the
    // kind of the volume, not from the path's existence.
    const std::pair<std::string, bool> cases[] = {
        {"/Vol/Lib", true}, {"/net/share", true}, {"/media/stick/Loops", false}, {"/cd/Track", false}};
    for (const auto& [text, supported] : cases)
        EXPECT_EQ(states->supportsScanningPath(folder(text).get()->asInterface()), supported) << text;

    // The same text was accepted above as a native path, so the refusal here comes from the class
    // of the path alone.
    FPath plain(u"/Vol/Lib", kPathFolder);
    EXPECT_FALSE(states->supportsScanningPath(plain.asInterface())) << "not a native path";
    EXPECT_TRUE(isRootPath(folder("/").get()->asInterface()));
    EXPECT_FALSE(isRootPath(folder("/Vol").get()->asInterface()));
    states->release();
}

TEST_F(BrowseStatesTest, ListsChangeWhileOtherThreadsBrowse)
{
    auto* states = new BrowseStates;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(
            [&]
            {
                // Every reader has a path object of its own, so the threads share nothing but the
                // states and the stop flag. The loop tests the flag at its end, so a reader that
                // starts late still asks once.
                auto path = folder("/Vol/Lib/Pack");
                do
                {
                    states->isBrowsable(path->asInterface(), 3);
                    states->hasNoPendingImport(path->asInterface());
                } while (!stop);
            });
    for (int i = 0; i < 200; ++i)
    {
        // The number makes every entry new, so no call ends early as a duplicate and both lists
        // keep growing under the readers.
        states->neverShow(folder("/Vol/Lib/Gone" + std::to_string(i)).release());
        states->neverHide(folder("/Vol/Lib/.Kept" + std::to_string(i)).release());
        // Even rounds mark the folder as pending and odd ones clear it, so the last round, 199,
        // leaves nothing pending.
        states->setImportPending(folder("/Vol/Lib/Pack").get()->asInterface(), i % 2 == 1);
    }
    // The readers use the states through a plain pointer, so they must be stopped and joined
    // before the release below.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    // With flags 3 a folder missing from the disk would be browsable, so a refusal can only come
    // from the entry added in round 7.
    EXPECT_FALSE(states->isBrowsable(folder("/Vol/Lib/Gone7").get()->asInterface(), 3));
    states->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
