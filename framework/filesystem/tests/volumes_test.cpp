/*
 * Tests what the native file system reports about volumes, using a made-up machine instead of the
 * real one. The fixture writes a mount table, block device folders and a label folder into a
 * temporary folder and points the platform code at them, then puts the previous places back. The
 * tests query masks, kinds, names, space and formats, walk whole volumes and listen for mounts. A
 * change of mounts takes three steps in order: write a new table, have the observer recheck it,
 * then deliver the pending notices.
 */
#include "base/platform/runloop.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/mountobserver.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/native/recursivefilewalker.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "system/platform/mounts_linux.h"
#include "system/platform/sysblock_linux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <sys/statfs.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

std::string volumeUtf8(const String& text)
{
    // Works on a copy, since toMultiByte converts the string in place and the argument is const.
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

std::string volumePathUtf8(const FPath& path)
{
    String text;
    path.getText(text);
    return volumeUtf8(text);
}

// The mount table and the block devices of a made-up machine: an internal disk
// (sda), a USB stick (sdb, removable), an NVMe disk and a network share, each mounted
// on a folder of the test, and /proc.
class FakeVolumes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Links in the temporary path are resolved first, because root is compared as plain text
        // with the paths that come back.
        root = fs::canonical(folder.path).string();
        // The replaced places outlast a single test, so each call's answer, the previous place, is
        // kept for TearDown.
        previousTable = FS::Platform::replaceMountInfoFile(root + "/mountinfo");
        previousBlock = FS::Platform::replaceSysBlockFolder(root + "/sys/block");
        previousLabels = NativeVolumes::replaceLabelFolder(root + "/labels");
        for (const char* point : {"internal", "stick", "nvme", "net", "labels"})
            fs::create_directories(root + "/" + point);
        // The numbers match those in the mount table below: mount "8:1" leads to partition sda1,
        // and the folder around it to disk sda. The net and /proc mounts have numbers without a
        // block device here.
        disk("sda", "8:0", false, {{"sda1", "8:1"}});
        disk("sdb", "8:16", true, {{"sdb1", "8:17"}});
        disk("nvme0n1", "259:0", false, {{"nvme0n1p2", "259:2"}});
        mountTable({"8:1 internal ext4 /dev/sda1", "8:17 stick vfat /dev/sdb1",
                    "259:2 nvme xfs /dev/nvme0n1p2", "0:50 net nfs4 server:/x", "0:20 /proc proc proc"});
    }
    void TearDown() override
    {
        FS::Platform::replaceMountInfoFile(previousTable);
        FS::Platform::replaceSysBlockFolder(previousBlock);
        NativeVolumes::replaceLabelFolder(previousLabels);
    }

    // Lays a disk out as a folder with its "dev" and "removable" files, and each partition as a
    // subfolder with a "dev" file of its own; that nesting is what ties a partition to its whole
    // disk.
    void disk(const std::string& name, const std::string& number, bool removable,
              const std::vector<std::pair<std::string, std::string>>& partitions) const
    {
        const std::string base = root + "/sys/block/" + name;
        fs::create_directories(base);
        writeFile(base + "/dev", number + "\n");
        writeFile(base + "/removable", removable ? "1\n" : "0\n");
        for (const auto& [partition, partitionNumber] : partitions)
        {
            fs::create_directories(base + "/" + partition);
            writeFile(base + "/" + partition + "/dev", partitionNumber + "\n");
        }
    }

    // "major:minor mountpoint type source" per line; a relative mount point lies in the
    // test's folder.
    void mountTable(const std::vector<std::string>& mounts) const
    {
        std::string text;
        int id = 30;
        for (const std::string& mount : mounts)
        {
            // Fields are split at white space, so none may contain a blank. The first line of
            // SetUp, "8:1 internal ext4 /dev/sda1", becomes "30 1 8:1 / <root>/internal
            // rw,relatime - ext4 /dev/sda1 rw".
            std::istringstream fields(mount);
            std::string number, point, type, source;
            fields >> number >> point >> type >> source;
            if (point[0] != '/') point = root + "/" + point;
            text += std::to_string(id++) + " 1 " + number + " / " + point + " rw,relatime - " + type + " " +
                    source + " rw\n";
        }
        writeFile(root + "/mountinfo", text);
    }

    // The kind defaults to file even when the item is a folder on disk; pass kPathFolder where the
    // path itself must say folder.
    Ref<FNPath> at(const std::string& relative, uint16 kind = kPathFile) const
    {
        return nativePath(root + "/" + relative, kind);
    }

    std::vector<std::string> collected(uint32 mask) const
    {
        CmLinkedList list;
        // The list owns the collected paths and frees them when it goes out of scope, so only
        // their texts are returned.
        list.setOwnership(CmContainer::kOwned);
        nativeFileSystem().collectVolumes(&list, mask);
        std::vector<std::string> texts;
        for (const CmLinkedList::Node* node = list.getHead(); node; node = node->next)
        {
            auto* path = static_cast<FPath*>(node->element);
            EXPECT_TRUE(path->isFolder());
            std::string text = volumePathUtf8(*path);
            // Drops root and the '/' after it, so "<root>/stick" becomes "stick", while "/proc"
            // lies outside and stays whole.
            texts.push_back(text.starts_with(root) ? text.substr(root.size() + 1) : text);
        }
        return texts;
    }

    TemporaryFolder folder;
    std::string root;
    Core::String previousTable;
    Core::String previousBlock;
    std::string previousLabels;
};

TEST_F(FakeVolumes, CollectsTheVolumesOfAMask)
{
    struct Case
    {
        uint32 mask;
        std::vector<std::string> roots;
    };
    // Results are compared as ordered lists, in the order of the mount table. The mask 8 | 16
    // matches none of these mounts and must give an empty list, and /proc appears just under the
    // hidden mask.
    const Case cases[] = {
        {4, {"stick"}},
        {2, {"internal", "nvme"}},
        {32, {"net"}},
        {FNFileSystem::kAllShownVolumes, {"internal", "stick", "nvme", "net"}},
        {FNFileSystem::kHiddenVolumesOnly, {"/proc"}},
        {8 | 16, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collected(c.mask), c.roots) << c.mask;
}

TEST_F(FakeVolumes, KindsNamesAndDisksOfItems)
{
    FNFileSystem& native = nativeFileSystem();
    // The file has to exist: the table below expects kind 0 and no disk for a missing item, even
    // though its folder lies on the stick.
    writeFile(root + "/stick/a.wav", "x");
    struct Case
    {
        const char* item;
        int32 kind;
        const char16* device;
        const char16* disk;
    };
    // A null device means that both id queries must answer false, as for the network share, which
    // has no block device. For the stick the partition is sdb1 and the whole disk sdb.
    const Case cases[] = {
        {"stick/a.wav", 4, u"sdb1", u"sdb"},        {"internal", 2, u"sda1", u"sda"},
        {"nvme", 2, u"nvme0n1p2", u"nvme0n1"},      {"net", 32, nullptr, nullptr},
        {"stick/missing.wav", 0, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        auto path = at(c.item);
        EXPECT_EQ(native.getVolumeKind(path.get()), c.kind) << c.item;
        String device;
        String disk;
        EXPECT_EQ(native.getDiskId(path.get(), device), c.device != nullptr) << c.item;
        EXPECT_EQ(native.getWholeDiskId(path.get(), disk), c.disk != nullptr) << c.item;
        if (c.device)
        {
            EXPECT_EQ(std::u16string(PathUnits::of(device)), c.device);
            EXPECT_EQ(std::u16string(PathUnits::of(disk)), c.disk);
        }
    }

    // A plain FPath, not an FNPath, so the query has to notice the type and answer 0.
    const FPath plain(u"/x");
    EXPECT_EQ(native.getVolumeKind(const_cast<FPath*>(&plain)), 0) << "only native paths have volumes";
    // Values without a name: 0, two single bits, and 3, which combines two bits.
    for (int32 kind : {0, 16, 64, 3})
        EXPECT_EQ(native.getVolumeKindName(kind), nullptr) << kind;
    for (int32 kind : {2, 4, 8, 32})
        EXPECT_NE(native.getVolumeKindName(kind), nullptr) << kind;
}

TEST_F(FakeVolumes, RootsNamesSpaceAndFormatOfAVolume)
{
    FNFileSystem& native = nativeFileSystem();
    // Neither the file nor its folder "stick/not" exists, so nothing is left to ask about the
    // volume. For "stick/here.wav" below, the folder does exist and answers instead.
    auto missing = at("stick/not/here.wav");
    EXPECT_EQ(native.getVolumeRoot(missing.get()), nullptr) << "only the item's own folder stands in for it";
    auto missingFile = at("stick/here.wav");
    Ref<FNPath> volumeRoot(native.getVolumeRoot(missingFile.get()));
    ASSERT_NE(volumeRoot, nullptr);
    EXPECT_EQ(volumePathUtf8(*volumeRoot), root + "/stick");
    EXPECT_TRUE(volumeRoot->isFolder());

    String name;
    ASSERT_TRUE(native.getVolumeName(missingFile.get(), name));
    EXPECT_EQ(volumeUtf8(name), "stick") << "without a label, the mount point's name";
    // The link's target does not exist, so the match with /dev/sdb1 has to come from the link's
    // text, by its last name. The link's own name holds the label with a blank written as \x20,
    // which must come back decoded.
    fs::create_symlink("../../sdb1", root + "/labels/My\\x20Stick");
    ASSERT_TRUE(native.getVolumeName(missingFile.get(), name));
    EXPECT_EQ(volumeUtf8(name), "My Stick");

    uint64 free = 0;
    uint64 total = 1;
    EXPECT_TRUE(native.getVolumeSpace(missingFile.get(), &free, &total));
    EXPECT_GT(total, 0u);
    // A failure still writes both values: free becomes 0x7FFFFFFF and total 0, replacing the
    // numbers of the successful call above.
    EXPECT_FALSE(native.getVolumeSpace(missing.get(), &free, &total));
    EXPECT_EQ(free, 0x7FFFFFFFu);
    EXPECT_EQ(total, 0u);

    struct statfs statistics = {};
    // The format comes from the real file system beneath the temporary folder, not from the "vfat"
    // in the table, so the expected value is asked of the system too.
    ASSERT_EQ(::statfs((root + "/stick").c_str(), &statistics), 0);
    auto stick = at("stick", kPathFolder);
    EXPECT_EQ(native.getVolumeFormat(stick.get()), static_cast<uint32>(statistics.f_type));
    // Starts at 1 so that the check below shows the call stored a value.
    uint32 format = 1;
    EXPECT_EQ(native.asInterface()->getVolumeFormat(stick->asInterface(), &format), kResultOk);
    EXPECT_EQ(format, static_cast<uint32>(statistics.f_type));
    const Ref<FPath> plain(new FPath(u"/x"));
    EXPECT_EQ(native.asInterface()->getVolumeFormat(plain->asInterface(), &format), kInvalidArgument);

    constexpr uint32 kFatFamily = 0x4D44;
    // The expected answer depends on the machine: true only if the temporary folder really lies on
    // a file system of this type.
    EXPECT_EQ(native.hasFileSizeLimit(stick.get()), static_cast<uint32>(statistics.f_type) == kFatFamily);
    EXPECT_TRUE(native.hasFileSizeLimit(missing.get())) << "statistics that cannot be read";
    EXPECT_FALSE(native.hasFileSizeLimit(plain.get())) << "no native text";
}

TEST_F(FakeVolumes, AWalkWithoutStartFolderCoversEveryShownVolume)
{
    writeFile(root + "/internal/a.wav", "x");
    fs::create_directories(root + "/stick/Sub");
    writeFile(root + "/stick/Sub/b.wav", "x");
    // Leaves out the nvme and net mounts. /proc stays to show that a hidden volume is not walked;
    // an item from there would also break the substr below, which expects paths under root.
    mountTable({"8:1 internal ext4 /dev/sda1", "8:17 stick vfat /dev/sdb1", "0:20 /proc proc proc"});

    std::set<std::string> found;
    RecursiveFileWalker walker(nullptr);
    while (FPath* item = walker.next())
        found.insert(volumePathUtf8(*item).substr(root.size() + 1));
    // Folders inside a volume are items too, but the mount points themselves are not.
    EXPECT_EQ(found, (std::set<std::string>{"internal/a.wav", "stick/Sub", "stick/Sub/b.wav"}));

    // Limits the walk to volumes of kind 4, here the stick, so the file on the internal disk drops
    // out.
    RecursiveFileWalker sticks(RecursiveFileWalker::Volumes{4});
    found.clear();
    while (FPath* item = sticks.next())
        found.insert(volumePathUtf8(*item).substr(root.size() + 1));
    EXPECT_EQ(found, (std::set<std::string>{"stick/Sub", "stick/Sub/b.wav"}));
}

// Counts the volume notices it is sent, with their root paths.
class VolumeListener : public CmObject
{
public:
    int32 notify(FMessage* message) override
    {
        // The message may come without a root path; the notice then ends after the name and a
        // blank.
        auto* rootPath = static_cast<FPath*>(message->getObject("kRootPath"));
        notices.push_back(std::string(message->getMessageName()) + " " +
                          (rootPath ? volumePathUtf8(*rootPath) : ""));
        return 1;
    }
    std::vector<std::string> notices;
};

// Runs what waits on the main run loop, then what the messenger holds, on this thread.
void deliverNotices()
{
    Platform::RunLoop& loop = Platform::RunLoop::main();
    // Set by the posted function, which also stops the loop. If run returns before that function
    // had its turn, the loop below runs again.
    bool reached = false;
    loop.post(
        [&]
        {
            reached = true;
            loop.stop();
        });
    while (!reached)
        ASSERT_TRUE(loop.run());
    // Comes last, because work that ran on the loop may have left messages with the messenger.
    gMessenger->flushPosted();
}

TEST_F(FakeVolumes, MountsAndUnmountsReachEveryListenerOnce)
{
    FNFileSystem& native = nativeFileSystem();
    VolumeListener first;
    VolumeListener second;
    // The watcher starts with the first listener; bring it to this test's table.
    ASSERT_TRUE(native.addVolumeListener(&first));
    ASSERT_TRUE(native.removeVolumeListener(&first));
    // Takes this test's table as the state that later rechecks are compared with; otherwise the
    // first change would be measured against mounts seen before.
    native.mountObserver()->recheck();
    deliverNotices();

    // Nobody listens: the change is noticed and dropped.
    mountTable({"8:1 internal ext4 /dev/sda1", "0:20 /proc proc proc"});
    // The stick disappears while no listener is registered. The notice must not be stored and
    // reach a listener added later.
    native.mountObserver()->recheck();
    deliverNotices();
    EXPECT_TRUE(first.notices.empty());

    ASSERT_TRUE(native.addVolumeListener(&first));
    ASSERT_TRUE(native.addVolumeListener(&second));
    EXPECT_FALSE(native.addVolumeListener(nullptr));
    // Two mounts are new, but /run/user is a hidden one, so each listener gets a single notice,
    // for the stick.
    mountTable({"8:1 internal ext4 /dev/sda1", "8:17 stick vfat /dev/sdb1", "0:20 /proc proc proc",
                "0:21 /run/user tmpfs tmpfs"});
    native.mountObserver()->recheck();
    deliverNotices();
    const std::vector<std::string> mounted{"VolMount " + root + "/stick"};
    EXPECT_EQ(first.notices, mounted) << "hidden mounts are not announced";
    EXPECT_EQ(second.notices, mounted);

    first.notices.clear();
    ASSERT_TRUE(native.removeVolumeListener(&second));
    // A listener that is no longer registered is answered with false.
    EXPECT_FALSE(native.removeVolumeListener(&second));
    mountTable({"8:1 internal ext4 /dev/sda1", "0:20 /proc proc proc"});
    native.mountObserver()->recheck();
    deliverNotices();
    EXPECT_EQ(first.notices, (std::vector<std::string>{"VolUnmount " + root + "/stick"}));
    // Still the one earlier notice: the unmount came after this listener was removed.
    EXPECT_EQ(second.notices, mounted);
    // The listeners live on the stack, so the last one has to be removed before the test returns.
    ASSERT_TRUE(native.removeVolumeListener(&first));

    EXPECT_FALSE(native.notifyVolumeChange("VolChange", nullptr));
}

} // namespace
} // namespace Quelmarsh
