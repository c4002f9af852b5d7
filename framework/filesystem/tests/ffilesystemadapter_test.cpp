#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/archives/registryvfscatalog.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/filesystem/tests/vfsplugin_testsupport.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/streams/tests/scopedpreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Opens files as the system does, keeping their access modes; refuses to open for
// writing when told to (a read-only volume, which root would not see otherwise).
class RecordingOpens : public NativeFiles::INativeCalls
{
public:
    int open(const char* path, int flags, mode_t permissions) override
    {
        // The access mode is a small number within the flags, not a bit of its own: O_RDONLY is 0
        // on the usual systems, so it has to be masked out and compared.
        const int access = flags & O_ACCMODE;
        // Noted before the refusal, so writeOpens also counts attempts that fail.
        accessModes.push_back(access);
        if (refuseWriting && access != O_RDONLY)
        {
            errno = EROFS;
            return -1;
        }
        return ::open(path, flags, permissions);
    }
    // Midnight at each call, so nothing here depends on the clock.
    void localTimeOfDay(int& hour, int& minute, int& second) override { hour = minute = second = 0; }

    // How often a file was opened for writing.
    size_t writeOpens() const
    {
        return static_cast<size_t>(std::count_if(accessModes.begin(), accessModes.end(),
                                                 [](int access) { return access != O_RDONLY; }));
    }

    std::vector<int> accessModes;
    bool refuseWriting = false;
};

class PluginFileSystems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archiveText = folder / "Lib.kvq";
        writeFile(archiveText, "a=hello\n");
        // Native calls go through opens from here on. The calls that were in place are kept for
        // TearDown to put back.
        previousCalls = NativeFiles::replaceNativeCalls(&opens);
    }
    void TearDown() override
    {
        // The recorder and the catalog are members of the fixture, so the process-wide pointers to
        // them must be reset before it is destroyed.
        NativeFiles::replaceNativeCalls(previousCalls);
        FArchiveManager* manager = FArchiveManager::instance();
        manager->setPluginCatalog(nullptr);
        // Set only while a test has left its archive registered; openDirectly needs no such step.
        if (adapter) manager->unregisterFileSystem(adapter);
    }

    void addPlugin(const char* extension, bool canWrite, bool initializes = true)
    {
        // Each call of the maker builds a new plug-in. The lambda keeps the extension pointer and
        // not its text, so callers pass literals, and it reaches log through this, so all plug-ins
        // of a test write into the same log.
        catalog.add([=, this]() -> FUnknown*
                    { return static_cast<IVfsPlugin*>(new Plugin(extension, canWrite, initializes, log)); });
    }

    // Goes past the archive manager: nothing is registered, and the adapter is held by the
    // returned Ref.
    Ref<FFileSystemAdapter> openDirectly()
    {
        return Ref<FFileSystemAdapter>(FFileSystemAdapter::open(nativePath(archiveText).get(), catalog));
    }

    // A path inside the archive as the program writes it.
    Ref<FNPath> inside(const std::string& name, uint16 kind = kPathFile) const
    {
        return nativePath("vfs://" + archiveText + "//" + name, kind);
    }

    TemporaryFolder folder;
    std::string archiveText;
    RecordingOpens opens;
    NativeFiles::INativeCalls* previousCalls = nullptr;
    TestCatalog catalog;
    PluginLog log;
    FFileSystemAdapter* adapter = nullptr; // registered with the process-wide manager
};

TEST_F(PluginFileSystems, VfsUrlsReadAndListThroughThePluginOfTheirType)
{
    addPlugin("wav", true);
    addPlugin("kvq", false);
    FArchiveManager* manager = FArchiveManager::instance();
    manager->setPluginCatalog(&catalog);
    FNFileSystem& native = nativeFileSystem();

    // The first use of a path inside the archive opens and registers it; the calls after this one
    // find it registered.
    FStream* stream = native.openReadStream(inside("a").get(), 0);
    ASSERT_NE(stream, nullptr);
    ArchiveEntry* entry = manager->findEntry(String(archiveText.c_str()));
    ASSERT_NE(entry, nullptr) << "the archive file is registered under its path";
    // Kept at once, so that TearDown unregisters the archive even if an assertion ends the test
    // early.
    adapter = static_cast<FFileSystemAdapter*>(entry->getFileSystem());
    EXPECT_EQ(adapter->getOpenStreams(), 1);
    char bytes[5] = {};
    EXPECT_EQ(stream->readRaw(bytes, 5), 5);
    EXPECT_EQ(std::string(bytes, 5), "hello");
    EXPECT_TRUE(native.exists(inside("a").get()));
    EXPECT_TRUE(native.exists(inside("untested").get()))
        << "a test the plug-in does not make counts as existing";
    EXPECT_FALSE(native.exists(inside("b").get()));
    EXPECT_EQ(native.getSize(inside("a").get()), 5);

    Ref<FFileIterator> items(native.createIterator(inside("Sub", kPathFolder).get(), false, false));
    ASSERT_NE(items, nullptr);
    FPath* item = items->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fullUnitsOf(*item), u"/a");
    EXPECT_EQ(items->next(), nullptr);
    items->reset();
    EXPECT_EQ(fullUnitsOf(*items->current()), u"/a") << "after a reset the first item is current";
    EXPECT_EQ(items->next(), items->current()) << "and the next step answers it";
    EXPECT_EQ(items->next(), nullptr);

    // Passes over an archive with open streams, so this call changes nothing; the same call after
    // closeStream takes the archive out.
    manager->closeRemovable();
    EXPECT_TRUE(manager->isRegistered(String(archiveText.c_str()))) << "a stream is still open";
    native.closeStream(stream);
    EXPECT_EQ(adapter->getOpenStreams(), 0);
    manager->closeRemovable();
    EXPECT_FALSE(manager->isRegistered(String(archiveText.c_str())));
    EXPECT_EQ(log.removals, 1) << "the plug-in is told before its archive goes";
    // The archive is no longer registered, so TearDown must not unregister it a second time.
    adapter = nullptr;
    // The wav plug-in comes first in the catalog, so it was made once and passed over. A count of
    // 1 also shows that the later calls did not search the catalog again.
    EXPECT_EQ(catalog.created[0], 1);
}

TEST_F(PluginFileSystems, APluginThatCannotWriteIsNeverAskedToWrite)
{
    addPlugin("kvq", false);
    auto opened = openDirectly();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getCapabilities(), FFileSystemAdapter::kCanRead | FFileSystemAdapter::kCanIterate);
    auto file = inside("a");
    EXPECT_EQ(opened->openWriteStream(file.get(), 2), nullptr);
    EXPECT_FALSE(opened->removeFile(file.get()));
    EXPECT_FALSE(opened->rename(file.get(), u"b"));
    EXPECT_FALSE(opened->move(file.get(), inside("b").get(), false));
    EXPECT_FALSE(opened->createFolder(inside("f", kPathFolder).get()));
    // The refusals come before anything is touched: no write reached the plug-in, and the archive
    // file was not opened for writing.
    EXPECT_EQ(log.writesReached, 0);
    EXPECT_EQ(opens.writeOpens(), 0u);
    // Size and count answer -1 here, where FFileSystem itself answers 0, and the path query
    // answers true instead of false.
    EXPECT_EQ(opened->getStreamSize(nullptr), -1);
    EXPECT_EQ(opened->countItems(file.get(), true, true, nullptr), -1);
    EXPECT_TRUE(opened->reservedPathQuery(file.get()));
}

TEST_F(PluginFileSystems, TheArchiveOpensForWritingOnlyWhenAWriteIsAsked)
{
    addPlugin("kvq", true);
    auto opened = openDirectly();
    ASSERT_NE(opened, nullptr);
    // Even with a plug-in that can write, opening the archive takes read access only.
    EXPECT_EQ(opens.writeOpens(), 0u);

    FStream* written = opened->openWriteStream(inside("a").get(), 0x12);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(opens.accessModes.back(), O_RDWR);
    EXPECT_EQ(opens.writeOpens(), 1u);
    EXPECT_EQ(log.writesReached, 1);
    EXPECT_EQ(opened->getOpenStreams(), 1);
    opened->closeStream(written);
    EXPECT_EQ(opened->getOpenStreams(), 0);
    EXPECT_TRUE(opened->createFolder(inside("f", kPathFolder).get()));
    EXPECT_EQ(opens.writeOpens(), 1u) << "opened for writing once";
    // Lets go of the adapter before the archive file is read back and compared.
    opened.reset();
    EXPECT_EQ(readFile(archiveText), "a=hello\nw\n") << "the plug-in wrote into the archive";
}

TEST_F(PluginFileSystems, AnArchiveThatCannotBeWrittenStaysReadable)
{
    addPlugin("kvq", true);
    // Only opens with write access fail; the adapter itself opens for reading and is not affected.
    opens.refuseWriting = true;
    auto opened = openDirectly();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->openWriteStream(inside("a").get(), 2), nullptr);
    EXPECT_EQ(log.writesReached, 0);
    EXPECT_FALSE(opened->removeFile(inside("a").get())) << "writes are refused from now on";
    // A second attempt by removeFile would make this 2, since refused opens are counted too.
    EXPECT_EQ(opens.writeOpens(), 1u) << "tried once";
    FStream* read = opened->openReadStream(inside("a").get(), 5);
    ASSERT_NE(read, nullptr);
    opened->closeStream(read);
    EXPECT_EQ(readFile(archiveText), "a=hello\n");
}

TEST_F(PluginFileSystems, OnlyTheFirstPluginOfTheTypeIsAsked)
{
    addPlugin("kvq", false, false);
    addPlugin("kvq", true);
    // The first plug-in has the right type but fails to initialise. The second would work, yet it
    // is not even made, as its count of 0 shows.
    EXPECT_EQ(openDirectly(), nullptr) << "a failed initialisation ends the search";
    EXPECT_EQ(catalog.created[1], 0);
    EXPECT_EQ(log.initialized, 1);

    TestCatalog empty;
    EXPECT_EQ(FFileSystemAdapter::open(nativePath(archiveText).get(), empty), nullptr);
    catalog.makers.clear();
    // A maker that answers null, in front of two plug-ins of the right type.
    catalog.add([]() -> FUnknown* { return nullptr; });
    addPlugin("kvq", false);
    addPlugin("kvq", true);
    auto opened = openDirectly();
    ASSERT_NE(opened, nullptr) << "a component that cannot be made is passed over";
    // No write capability means that the read-only plug-in at index 1 was taken and not the
    // writable one at index 2.
    EXPECT_FALSE(opened->getCapabilities() & FFileSystemAdapter::kCanWrite);
    EXPECT_EQ(catalog.created[2], 0);
    EXPECT_EQ(FFileSystemAdapter::open(nativePath(folder / "Lib.wav").get(), catalog), nullptr);
}

// Outside the fixture because the registry takes a plain function, which cannot capture a member.
// Its counts carry over from test to test, so a test compares them with a value taken beforehand.
PluginLog registeredLog;

// Makes a new object on each call, which the caller has to release.
FUnknown* makeRegisteredPlugin(FUnknown*, FComponentDescription*)
{
    return static_cast<IVfsPlugin*>(new Plugin("kvq", false, true, registeredLog));
}

TEST_F(PluginFileSystems, TheProcessRegistrysPluginsOpenVfsArchivesByDefault)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    const FUID classId(0x5E1F0A11, 0x7B3C4D22, 0x9A8B7C6D, 0x11223344);
    ASSERT_TRUE(registry->registerCompiledIn(RegistryVfsCatalog::kCategory, "Test Archives", 1,
                                             &makeRegisteredPlugin, classId));
    // Takes the class out of the process-wide registry even when an assertion returns from the
    // test early; otherwise later tests would be offered this plug-in.
    struct Unregister
    {
        FComponentRegistry* registry;
        FUID classId;
        ~Unregister() { registry->unregisterClass(classId); }
    } unregister{registry, classId};
    const int initializedBefore = registeredLog.initialized;
    // Not exactly 1, because the process-wide registry may hold other classes of the category.
    EXPECT_GE(RegistryVfsCatalog().count(), 1);

    // No catalog was given to the manager in this test, so the plug-in must come from the
    // process-wide registry.
    FStream* stream = nativeFileSystem().openReadStream(inside("a").get(), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(registeredLog.initialized, initializedBefore + 1);
    nativeFileSystem().closeStream(stream);
    ArchiveEntry* entry = FArchiveManager::instance()->findEntry(String(archiveText.c_str()));
    ASSERT_NE(entry, nullptr);
    adapter = static_cast<FFileSystemAdapter*>(entry->getFileSystem());
}

TEST(RegistryVfsCatalog, AsksTheClassesOfItsCategoryInTheRegistrysOrder)
{
    FComponentRegistry registry;
    RegistryVfsCatalog catalog(&registry);
    EXPECT_EQ(catalog.count(), 0);
    EXPECT_EQ(catalog.create(0), nullptr);
    registry.registerCompiledIn(RegistryVfsCatalog::kCategory, "B", 1, &makeRegisteredPlugin,
                                FUID(1, 0, 0, 2));
    registry.registerCompiledIn(RegistryVfsCatalog::kCategory, "A", 1, &makeRegisteredPlugin,
                                FUID(1, 0, 0, 1));
    // Another category, so the catalog counts 2 classes and not 3, and index 2 lies past its end.
    registry.registerCompiledIn("Other", "C", 1, &makeRegisteredPlugin, FUID(1, 0, 0, 3));
    EXPECT_EQ(catalog.count(), 2);
    FUnknown* first = catalog.create(0);
    ASSERT_NE(first, nullptr);
    first->release();
    EXPECT_EQ(catalog.create(2), nullptr);
}

// A plug-in module of its own, found through a registry as the program finds them.
TEST(PluginModule, AModuleOfCategoryVirtualFileSystemReadsAndListsVfsArchives)
{
    ScopedPreferences prefs;
    const std::string archiveText = prefs.folder / "Module.kvq";
    writeFile(archiveText, "x=from the module\ny=2\n");
    FComponentRegistry registry;
    auto bundle = nativePath(QM_VFS_TEST_BUNDLE);
    bundle->setKind(kPathPackage);
    ASSERT_TRUE(registry.addModule(*bundle));
    // Declared after the registry it reads from, and so destroyed before it.
    RegistryVfsCatalog catalog(&registry);
    ASSERT_EQ(catalog.count(), 1);
    FArchiveManager* manager = FArchiveManager::instance();
    manager->setPluginCatalog(&catalog);

    FNFileSystem& native = nativeFileSystem();
    FStream* stream = native.openReadStream(nativePath("vfs://" + archiveText + "//x").get(), 0);
    ASSERT_NE(stream, nullptr);
    char bytes[16] = {};
    // 16 bytes are asked for and 15 come back: the length of the value of x, without the line end.
    EXPECT_EQ(stream->readRaw(bytes, sizeof bytes), 15);
    EXPECT_EQ(std::string(bytes, 15), "from the module");
    ArchiveEntry* entry = manager->findEntry(String(archiveText.c_str()));
    ASSERT_NE(entry, nullptr);
    auto* adapter = static_cast<FFileSystemAdapter*>(entry->getFileSystem());
    EXPECT_EQ(adapter->getOpenStreams(), 1);
    native.closeStream(stream);
    EXPECT_EQ(adapter->getOpenStreams(), 0) << "the count follows the live streams";

    Ref<FFileIterator> items(
        native.createIterator(nativePath("vfs://" + archiveText + "//Sub", kPathFolder).get(), false, false));
    ASSERT_NE(items, nullptr);
    std::vector<std::u16string> names;
    while (FPath* item = items->next())
        names.push_back(fullUnitsOf(*item));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"/x", u"/y"}));
    // The iterator was made for the open archive, so it is released before the archive is closed.
    items.reset();
    EXPECT_EQ(adapter->openWriteStream(nativePath("vfs://" + archiveText + "//z").get(), 2), nullptr);

    // The module's objects go before the registry unloads the module.
    manager->closeRemovable();
    EXPECT_FALSE(manager->isRegistered(String(archiveText.c_str())));
    // The manager outlives this test and would otherwise go on pointing to the local catalog.
    manager->setPluginCatalog(nullptr);
}

} // namespace
} // namespace Quelmarsh
