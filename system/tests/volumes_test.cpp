/*
 * Tests how mounted volumes are listed, matched to paths and described. Most cases replace the
 * kernel's mount table and block device folder with files in a temporary folder, then ask
 * NativeFilesystem, which answers from those files. The others parse a table given as text, read
 * the real system, or make a real mount in a child process. The replaced locations are shared by
 * the whole process, so the fixture puts the earlier ones back after each test.
 */
#include "system/fs/nativefilesystem.h"
#include "system/fs/volumeinfo.h"
#include "system/platform/mounts_linux.h"
#include "system/platform/sysblock_linux.h"
#include "system/tests/nativetree_testfolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Quelmarsh::FS
{
namespace
{

using Testing::TestFolder;

std::vector<std::string> texts(const std::vector<Core::Path>& paths)
{
    std::vector<std::string> found;
    for (const Core::Path& path : paths)
        found.push_back(path.text());
    return found;
}

// Reads the mount table and the block devices from files of the test.
class FakeSystemTables : public ::testing::Test
{
protected:
    // Each replace call returns the location used before, which TearDown needs to restore it. The
    // mountinfo file is not created here: a test that skips mountTable runs with no table at all.
    void SetUp() override
    {
        previousMountInfo = Platform::replaceMountInfoFile(folder / "mountinfo");
        previousSysBlock = Platform::replaceSysBlockFolder(folder / "sys/block");
        folder.makeFolder("sys/block");
    }
    void TearDown() override
    {
        Platform::replaceMountInfoFile(previousMountInfo);
        Platform::replaceSysBlockFolder(previousSysBlock);
    }

    void mountTable(const std::string& text) const { folder.writeFile("mountinfo", text); }

    TestFolder folder;
    Core::String previousMountInfo;
    Core::String previousSysBlock;
};

TEST(MountTable, ParsesFieldsEscapesAndSkipsBrokenLines)
{
    // The number of optional fields such as master:1 varies, so type and source have to be found
    // from the lone hyphen onwards. \040 is the octal escape for a space. Of the four lines the
    // broken one is dropped, leaving three records.
    const auto records = Platform::parseMountInfo("36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 "
                                                  "shared:2 - ext3 /dev/root rw,errors=continue\n"
                                                  "broken line\n"
                                                  "37 35 0:44 / /media/cd ro,relatime - iso9660 /dev/sr0 ro\n"
                                                  "38 35 0:45 / /data rw - btrfs /dev/sda3 ro,space_cache\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].major, 98u);
    EXPECT_EQ(records[0].minor, 0u);
    EXPECT_EQ(records[0].mountPoint, "/mnt/with space");
    EXPECT_EQ(records[0].fileSystemType, "ext3");
    EXPECT_EQ(records[0].source, "/dev/root");
    EXPECT_FALSE(records[0].readOnly);
    EXPECT_EQ(records[1].mountPoint, "/media/cd");
    EXPECT_TRUE(records[1].readOnly);
    EXPECT_TRUE(records[2].readOnly) << "read-only by its super options";
}

TEST_F(FakeSystemTables, TheMountTableVersionIsNewAtEveryCallWhileTheTableIsReplaced)
{
    // Two calls in a row must differ even though nothing was written between them. A replaced
    // table therefore never looks unchanged to a caller that compares versions.
    const uint64 first = Platform::mountTableVersion();
    EXPECT_NE(Platform::mountTableVersion(), first);
}

// A child of the test's own mounts a folder in a namespace of its own: the version holds
// still until then and changes with the mount. Needs the right to make mounts.
TEST(MountTable, ItsVersionHoldsStillUntilAMountChangesTheTable)
{
    TestFolder folder;
    folder.makeFolder("point");
    const std::string point = folder / "point";
    // The mount happens in a forked child, so the namespace change ends with that process. The
    // child reports through its exit status: 0 for success, 1 and 2 for the two failures, 77 when
    // the system refuses the mount.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // A new namespace can still pass mounts on to the one it was copied from. Marking the
        // whole tree private stops that before the tmpfs is mounted.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        Platform::mountTableVersion(); // starts the watch
        const uint64 before = Platform::mountTableVersion();
        if (Platform::mountTableVersion() != before) _exit(1);
        if (mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
        const uint64 after = Platform::mountTableVersion();
        // The version has to move once with the mount and then hold still again. A counter that
        // rose at every call would fail the second half.
        const bool seen = after != before && Platform::mountTableVersion() == after;
        umount(point.c_str());
        // _exit ends the child without running destructors or exit handlers, so the parent's copy
        // of the test keeps its folder and its output.
        _exit(seen ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this has to be checked before
    // WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to make mounts";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: changed without a mount, 2: the mount was not seen";
}

TEST(Volumes, RealTableHoldsTheRootAndItsCapacity)
{
    // No fixture is used here, so this reads the real mount table. It asks for no more than a root
    // volume with some capacity.
    const auto volumes = NativeFilesystem::instance().volumes();
    ASSERT_TRUE(volumes.ok());
    const auto names = texts(volumes.value());
    EXPECT_NE(std::find(names.begin(), names.end(), "/"), names.end());

    const auto root = NativeFilesystem::instance().volumeInfo(Core::Path("/"));
    ASSERT_TRUE(root.ok());
    EXPECT_GT(root.value().totalBytes, 0u);

    const auto missing = NativeFilesystem::instance().volumeInfo(Core::Path("/no/such/path/here"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().category, &std::system_category());
    EXPECT_EQ(missing.error().message, std::system_category().message(ENOENT));
}

TEST_F(FakeSystemTables, VolumesLeaveOutPseudoFileSystemsAndRepeatedPoints)
{
    // Of seven lines three volumes remain. proc, sysfs and tmpfs are left out, while the overlay
    // stays because it is the root. The two mounts on /home count once, and the escaped space is
    // decoded.
    mountTable("21 27 0:20 / /proc rw - proc proc rw\n"
               "27 1 0:50 / / rw - overlay overlay rw\n"
               "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
               "25 27 0:23 / /run rw - tmpfs tmpfs rw\n"
               "30 27 8:2 / /home rw - ext4 /dev/sda2 rw\n"
               "31 27 8:3 / /home rw - ext4 /dev/sda3 rw\n"
               "32 27 8:4 / /mnt/with\\040space rw - ext4 /dev/sda4 rw\n");
    const auto volumes = NativeFilesystem::instance().volumes();
    ASSERT_TRUE(volumes.ok());
    EXPECT_EQ(texts(volumes.value()), (std::vector<std::string>{"/", "/home", "/mnt/with space"}));
}

TEST_F(FakeSystemTables, VolumeOfComparesWholeComponents)
{
    // /mnt/data2/x begins with the same characters as /mnt/data but is not inside it, so it
    // belongs to the root. A relative or empty path succeeds with an empty volume.
    mountTable("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
               "2 1 8:2 / /mnt/data rw - ext4 /dev/sda2 rw\n");
    const struct
    {
        const char* path;
        const char* volume;
    } cases[] = {
        {"/mnt/data/x", "/mnt/data"}, {"/mnt/data", "/mnt/data"}, {"/mnt/data2/x", "/"},
        {"/etc/passwd", "/"},         {"relative/x", ""},         {"", ""},
    };
    for (const auto& c : cases)
    {
        const auto volume = NativeFilesystem::instance().volumeOf(Core::Path(c.path));
        ASSERT_TRUE(volume.ok()) << c.path;
        EXPECT_EQ(volume.value().text(), c.volume) << c.path;
    }
}

TEST_F(FakeSystemTables, WithoutAMountTableVolumesFailButVolumeOfAnswersEmpty)
{
    // No table was written, so the file to read is missing. Listing volumes passes that error on,
    // while volumeOf treats it as no volume found and still succeeds.
    const auto volumes = NativeFilesystem::instance().volumes();
    ASSERT_FALSE(volumes.ok());
    EXPECT_EQ(volumes.error().message, std::system_category().message(ENOENT));
    const auto volume = NativeFilesystem::instance().volumeOf(Core::Path("/mnt/data/x"));
    ASSERT_TRUE(volume.ok());
    EXPECT_TRUE(volume.value().isEmpty());
}

TEST_F(FakeSystemTables, KindsAndFlagsComeFromTheBlockDevice)
{
    // Disks as the kernel lists them: sda with a partition, a loop device, an optical
    // drive and a USB stick whose folder is a link into the USB part of the device tree.
    auto device = [&](const std::string& folderName, const std::string& number, const char* removable,
                      const char* readOnly)
    {
        // Writes the three small files that describe a device: its major:minor number, which mount
        // table lines refer to, and the removable and read-only flags. The line feeds match what
        // the kernel writes.
        folder.makeFolder(folderName);
        folder.writeFile(folderName + "/dev", number + "\n");
        folder.writeFile(folderName + "/removable", std::string(removable) + "\n");
        folder.writeFile(folderName + "/ro", std::string(readOnly) + "\n");
    };
    device("sys/block/sda", "8:0", "0", "0");
    device("sys/block/sda/sda1", "8:1", "0", "0");
    device("sys/block/loop0", "7:0", "0", "0");
    device("sys/block/sr0", "11:0", "1", "1");
    device("sys/devices/pci0000:00/usb1/1-1/block/sdb", "8:16", "0", "0");
    device("sys/devices/pci0000:00/usb1/1-1/block/sdb/sdb1", "8:17", "0", "0");
    // The link target is relative to sys/block, so it leads to sys/devices. sdb has the same flag
    // values as sda and differs in lying below usb1, yet its volume is expected to be external and
    // ejectable.
    folder.makeLink("../devices/pci0000:00/usb1/1-1/block/sdb", "sys/block/sdb");

    const std::string mounted = folder.path();
    // The mount points lie inside the test folder so that their capacity can really be queried.
    // Most lines find their device by number. The last one has 0:45, which no device here carries,
    // so its disk has to be found through the source name /dev/sda1.
    mountTable("1 0 8:1 / " + mounted + "/disk rw - ext4 /dev/sda1 rw\n" +   //
               "2 1 7:0 / " + mounted + "/image ro - ext4 /dev/loop0 ro\n" + //
               "3 1 11:0 / " + mounted + "/optical ro - iso9660 /dev/sr0 ro\n" + "4 1 8:17 / " + mounted +
               "/usb rw - vfat /dev/sdb1 rw\n" + "5 1 0:60 / " + mounted +
               "/share rw - nfs4 server:/export rw\n" + "6 1 0:61 / " + mounted +
               "/overlay rw - overlay overlay rw\n" + "7 1 0:45 / " + mounted +
               "/byname rw - btrfs /dev/sda1 rw\n");

    struct statvfs capacity = {};
    ASSERT_EQ(::statvfs(mounted.c_str(), &capacity), 0);
    // f_blocks counts units of f_frsize bytes. The cast comes first so that the product is
    // computed in 64 bits.
    const uint64 total = uint64(capacity.f_blocks) * capacity.f_frsize;

    const struct
    {
        const char* mountPoint;
        VolumeKind kind;
        // The image is read-only by its mount, although the ro file of loop0 says 0. The overlay
        // is mounted rw but has no known device, and is expected to be of unknown kind and
        // read-only. The network share has no block device either, yet stays writable.
        bool ejectable, removable, external, readOnly;
    } cases[] = {
        {"disk", kVolumeDisk, false, false, false, false},
        {"image", kVolumeDiskImage, true, false, false, true},
        {"optical", kVolumeOptical, true, true, false, true},
        {"usb", kVolumeDisk, true, false, true, false},
        {"share", kVolumeNetwork, false, false, false, false},
        {"overlay", kVolumeUnknown, false, false, false, true},
        {"byname", kVolumeDisk, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        // The folders are plain ones on the file system of the test folder, so all of them must
        // report the total measured above.
        folder.makeFolder(c.mountPoint);
        // The path ends in a slash on purpose: it still has to match the mount point, which the
        // table lists without one.
        const auto info = NativeFilesystem::instance().volumeInfo(Core::Path(folder / c.mountPoint + "/"));
        ASSERT_TRUE(info.ok()) << c.mountPoint;
        EXPECT_EQ(info.value().kind, c.kind) << c.mountPoint;
        EXPECT_EQ(info.value().ejectable, c.ejectable) << c.mountPoint;
        EXPECT_EQ(info.value().removable, c.removable) << c.mountPoint;
        EXPECT_EQ(info.value().external, c.external) << c.mountPoint;
        EXPECT_EQ(info.value().readOnly, c.readOnly) << c.mountPoint;
        EXPECT_EQ(info.value().totalBytes, total) << c.mountPoint;
    }
}

} // namespace
} // namespace Quelmarsh::FS
