/*
 * Runs the media file system against fake native files, so that volumes, folders and listings are
 * what each test sets up. The fixture puts its fake in place for the length of a test, calls go
 * through the shared MediaFileSystem instance, and the fake records what reached it. Archives and
 * the observer hook live outside the fixture, so the tests that set them also undo them. Several
 * tests pass a plain FPath with a valid text to show that volume questions are answered for native
 * paths only.
 */
#include "cm/cmarray.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/iconfigureinvisible.h"
#include "media/model/mediafilesystem.h"
#include "media/model/tests/fakenativefiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Quelmarsh::Testing::nativePath;
using Quelmarsh::Testing::Ref;
using Testing::FakeNativeFiles;
using Testing::ScopedNativeFiles;

std::vector<std::string> textsOf(const CmArray& paths)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < paths.getCount(); ++i)
        texts.push_back(static_cast<FPath*>(paths.at(i))->toUtf8String());
    return texts;
}

// A listing that can be told to show invisible items.
class ConfigurableListing : public FFileIterator, public IConfigureInvisible
{
public:
    explicit ConfigurableListing(FPath* folder) : FFileIterator(folder) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        // The interface is reached by a cast to its own base, because the two bases have different
        // addresses inside the object. The reference is added before the pointer is handed out.
        if (interfaceId == IConfigureInvisible::iid)
        {
            addRef();
            *object = static_cast<IConfigureInvisible*>(this);
            return kResultOk;
        }
        return FFileIterator::queryInterface(interfaceId, object);
    }
    // Both bases declare the counting methods. Forwarding them to FFileIterator gives the object
    // one count, whichever interface it is held by.
    uint32 addRef() override { return FFileIterator::addRef(); }
    uint32 release() override { return FFileIterator::release(); }

    tresult setInvisible(int32 show) override
    {
        shown = show;
        return kResultOk;
    }
    int32 getInvisible() override { return shown; }

    // Starts at -1 so that a test can tell "never set" from an explicit 0 or 1.
    int32 shown = -1;
};

class ListingFiles : public FakeNativeFiles
{
public:
    // Notes how it was called and answers a listing whose setting can be inspected later. The new
    // reference goes to the caller; last is a bare pointer and is good only while the caller holds
    // the listing.
    FFileIterator* createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection) override
    {
        aliasesResolved = resolveAliases;
        typesSkipped = skipTypeDetection;
        last = new ConfigurableListing(folder);
        return last;
    }

    ConfigurableListing* last = nullptr;
    bool aliasesResolved = false;
    bool typesSkipped = false;
};

class MediaFileSystemTest : public testing::Test
{
protected:
    MediaFileSystemTest()
    {
        // Each volume is a root path with its kind, a single bit. The kind 0 of "/run/hidden"
        // matches no mask.
        files.volumes = {{"/", 2},   {"/media/stick", 4}, {"/net", 32},
                         {"/cd", 8}, {"/run/hidden", 0},  {"qyxsound://0A1B", 64}};
    }

    IMediaFileSystem& system = MediaFileSystem::instance();
    ListingFiles files;
    // Declared after files because it takes them by reference: it is built after them and gone
    // before them.
    ScopedNativeFiles scope{files};
};

TEST_F(MediaFileSystemTest, VolumeNameWaitIsBounded)
{
    auto path = nativePath("/media/stick/Loops", 1);
    String name(u"before");

    files.setHoldVolumeName(true);
    // With the answer held back and a wait of 0 the call returns false at once and leaves the name
    // as it was.
    EXPECT_FALSE(system.getVolumeName(path.get(), name, 0));
    EXPECT_EQ(std::u16string(name.text16()), u"before");
    // The query goes on alone and finishes when the volume answers.
    files.setHoldVolumeName(false);
    // Waits until the held query has finished, so that it cannot run into the checks that follow.
    EXPECT_TRUE(files.waitForVolumeNameAnswers(1));

    EXPECT_TRUE(system.getVolumeName(path.get(), name, -1));
    EXPECT_EQ(std::u16string(name.text16()), u"Studio");
    name.assign(u"again");
    EXPECT_TRUE(system.getVolumeName(path.get(), name, 60000));
    EXPECT_EQ(std::u16string(name.text16()), u"Studio");

    // An empty volume name counts as no answer: both kinds of wait return false and "kept" stays
    // in place.
    files.volumeName.clear();
    name.assign(u"kept");
    EXPECT_FALSE(system.getVolumeName(path.get(), name, 60000));
    EXPECT_FALSE(system.getVolumeName(path.get(), name, -1));
    FPath plain(u"/media/stick", kPathFolder);
    EXPECT_FALSE(system.getVolumeName(&plain, name, -1)) << "not a native path";
    EXPECT_EQ(std::u16string(name.text16()), u"kept");
}

TEST_F(MediaFileSystemTest, ListingsShowInvisibleItemsOnlyWhenAsked)
{
    auto folder = nativePath("/Vol/Lib", kPathFolder);
    Ref<IMediaFileSystem::Iterator> shown(system.createIterator(
        folder.get(), IMediaFileSystem::kShowInvisible | IMediaFileSystem::kResolveAliases));
    ASSERT_NE(files.last, nullptr);
    EXPECT_EQ(files.last->shown, 1);
    EXPECT_TRUE(files.aliasesResolved);
    EXPECT_TRUE(files.typesSkipped);

    Ref<IMediaFileSystem::Iterator> plain(system.createIterator(folder.get(), 0));
    // 0 and not -1: without the flag the file system still tells the listing to hide invisible
    // items and does not rely on its default.
    EXPECT_EQ(files.last->shown, 0);
    EXPECT_FALSE(files.aliasesResolved);

    // No folder gives an iterator with nothing in it, not null, so a caller can go straight to
    // next.
    Ref<IMediaFileSystem::Iterator> none(system.createIterator(nullptr, 0));
    EXPECT_EQ(none->next(), nullptr);
}

TEST_F(MediaFileSystemTest, ListingsInsideArchivesComeFromTheArchive)
{
    Ref<Quelmarsh::Testing::MemoryArchive> archive(
        new Quelmarsh::Testing::MemoryArchive({{u"/Sounds/a.wav", "abcd"}}));
    FArchiveManager* manager = FArchiveManager::instance();
    ASSERT_TRUE(manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"0A1C")));
    Ref<FNPath> folder(FNPath::fromNativePath(u"qyxsound://0A1C/Sounds", kPathFolder));

    // Cleared so that the check below can tell whether the fake was asked for a listing during
    // this test.
    files.last = nullptr;
    Ref<IMediaFileSystem::Iterator> items(system.createIterator(folder.get(), 0));
    FPath* item = items->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toUtf8String(), "qyxsound://0A1C/Sounds/a.wav");
    EXPECT_EQ(items->next(), nullptr);
    EXPECT_EQ(files.last, nullptr) << "the local file system was not asked";

    Ref<FNPath> inside(FNPath::fromNativePath(u"qyxsound://0A1C/Sounds/a.wav", kPathFile));
    // Taken just before the call, as the manager may hold references too; only the difference of
    // one matters.
    const int32 before = archive->getRefCount();
    FFileSystem* resolved = system.resolveArchivePath(inside.get());
    EXPECT_EQ(resolved, archive.get());
    EXPECT_EQ(archive->getRefCount(), before + 1) << "a reference for the caller";
    if (resolved) resolved->release();
    // A path outside any archive answers null.
    EXPECT_EQ(system.resolveArchivePath(nativePath("/Vol/a.wav").get()), nullptr);
    // The manager is shared by the whole process, so the archive has to be taken out again or
    // later tests would see it.
    manager->unregisterArchive(String(u"qyxsound"), String(u"0A1C"), true);
}

TEST_F(MediaFileSystemTest, VolumeListsSplitLocalFromOtherVolumes)
{
    // 126 is 2 + 4 + 8 + 16 + 32 + 64 and so covers each kind in the fixture except 0. Kinds 2 and
    // 64 land in the local list; 4, 32 and 8 go to the other, in the fixture's order.
    MediaFileSystem::VolumeLists lists(126);
    EXPECT_EQ(textsOf(*lists.localVolumes), (std::vector<std::string>{"/", "qyxsound://0A1B"}));
    EXPECT_EQ(textsOf(*lists.otherVolumes), (std::vector<std::string>{"/media/stick", "/net", "/cd"}));

    // No volume has this bit, and the one of kind 0 is not listed for it either, so both lists
    // exist but are empty.
    MediaFileSystem::VolumeLists hiddenOnly(0x80000000);
    EXPECT_EQ(hiddenOnly.localVolumes->getCount(), 0);
    EXPECT_EQ(hiddenOnly.otherVolumes->getCount(), 0);

    Ref<CmArray> shown(system.getVolumes(4 | 32));
    EXPECT_EQ(textsOf(*shown), (std::vector<std::string>{"/media/stick", "/net"}));
}

TEST_F(MediaFileSystemTest, VolumeQuestionsNeedNativePaths)
{
    FPath plain(u"/media/stick/x", kPathFolder);
    // The path lies below the volume's root and gets the kind of "/media/stick".
    EXPECT_EQ(system.getVolumeKind(nativePath("/media/stick/x").get()), 4);
    EXPECT_EQ(system.getVolumeKind(&plain), 0);
    // The folder exists for the fake under this text, so the different answers below come from the
    // kind of path object alone.
    files.folders.insert("/media/stick/x");
    EXPECT_TRUE(system.folderExists(nativePath("/media/stick/x").get()));
    EXPECT_FALSE(system.folderExists(&plain));

    String name(u"old");
    EXPECT_TRUE(system.getVolumeKindName(2, name));
    EXPECT_EQ(std::u16string(name.text16()), u"Hard Disk");
    // 3 is two bits together and not one kind, so it has no name.
    EXPECT_FALSE(system.getVolumeKindName(3, name));
    EXPECT_TRUE(system.isAvailable());
}

TEST_F(MediaFileSystemTest, ObserverComesFromTheMediaService)
{
    EXPECT_EQ(system.getFileSysObserver(), nullptr);
    // Static because the hook below is a lambda without captures. Only its address is used, as a
    // pointer that can be recognised; it is never read as a monitor.
    static int observer = 0;
    MediaFileSystem::setFileSysObserverHook([] { return reinterpret_cast<IFileSysMonitor*>(&observer); });
    EXPECT_EQ(system.getFileSysObserver(), reinterpret_cast<IFileSysMonitor*>(&observer));
    // The hook is static state, so it is taken away again for the tests that run later.
    MediaFileSystem::setFileSysObserverHook(nullptr);
    EXPECT_EQ(system.getFileSysObserver(), nullptr);
}

} // namespace
} // namespace Quelmarsh::QmMedia
