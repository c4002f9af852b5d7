/*
 * Drives FComponentRegistry through adding, scanning, refusing and re-reading plug-in modules,
 * with a real test bundle on disk. The bundle reports its entry, exit and factory settings through
 * the shared moduleRecorder, and HookCounts counts the classes the registry announces, so a test
 * can tell a real load from a cache hit. Many tests run in two steps: one registry loads the
 * module and writes the cache file in clear, then a second registry in the same preferences folder
 * must decide whether that file is still good. Counts run on through both steps and start again
 * only in SetUp.
 */
#include "framework/services/fcomponentregistry.h"

#include "base/fdynlibrary.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaultpool.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fmodule.h"
#include "framework/services/fplugincomponent.h"
#include "framework/services/moduleinfo.h"
#include "framework/services/platform/codearchitectures.h"
#include "framework/services/tests/pluginbundle_testsupport.h"
#include "framework/services/tests/testmodule/modulerecorder.h"
#include "framework/streams/tests/scopedpreferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;
using TestModule::kTestClassId;
using TestModule::moduleRecorder;

using Testing::bundlePath;
using Testing::kBundle;

// Binary mode keeps the carriage returns of the cache file as they are, because the caller
// compares the text byte for byte. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The Contents folder must exist, since the stream creates no folders. An older Info.plist is
// replaced whole, and the temporary stream closes at the end of the statement, so the text is on
// disk when the function returns.
void writeInfoPlist(const fs::path& bundle, const std::string& version)
{
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleName</key>\n\t<string>T</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>"
        << version << "</string>\n</dict>\n</plist>\n";
}

// Counts what the registry tells its init hooks.
struct HookCounts final : ComponentRegistry::IPluginInitHook
{
    void onCachedClass(FModuleBase*, const ClassInfoUnicode&, FDefaults* group) override
    {
        ++cached;
        withGroup += group != nullptr;
    }
    void onLoadedClass(FModuleBase*, const ClassInfoUnicode&, FDefaults* group) override
    {
        ++loaded;
        withGroup += group != nullptr;
    }
    int cached = 0;
    int loaded = 0;
    // Both hooks add to this one, so a load followed by a cache hit, each with a group, gives 2.
    int withGroup = 0;
};

// A private home and Contents folder; modules unload as soon as their use ends.
class ModuleCache : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is shared by the tests of the process, so the counts of an earlier test
        // have to go before anything is loaded.
        moduleRecorder().reset();
        moduleRecorder().factoryFlags = kUnicodeFactory;
        // With deferral on, the exit call could come later than addModule, and the tests that
        // check bundleExitCalls right after it would fail.
        setDeferUnload(false);
        // Hooks are added to the class and not to one registry, so every registry a test makes
        // reports to the same counts.
        FComponentRegistry::addInitHook(&hooks);
    }
    void TearDown() override
    {
        // The hook object is a member of the fixture and must be taken out before the fixture
        // ends, or the static list would keep a dangling pointer.
        FComponentRegistry::removeInitHook(&hooks);
        setDeferUnload(true);
    }

    // A copy of the test bundle in the temporary folder (the path list of failed
    // modules lasts as long as the process, so tests that fail a module use copies).
    fs::path copyBundle(const std::string& folder)
    {
        // The folder makes the path new while the bundle is still called T, so the cache group
        // stays "Components/T" for each copy. A folder name works once per test, as copying onto
        // existing files throws.
        const fs::path target = fs::path(prefs.folder.path) / folder / "T.bundle";
        fs::create_directories(target.parent_path());
        fs::copy(kBundle, target, fs::copy_options::recursive);
        return target;
    }

    fs::path cacheFile() const { return prefs.prefs("Module Cache.xml"); }

    // As a member it is made before SetUp and ends after TearDown, so the private folder is there
    // for as long as a test runs.
    Testing::ScopedPreferences prefs;
    HookCounts hooks;
};

// Reads the time of the code file inside the bundle, not of the bundle folder, in the whole
// seconds that the cache stores as LastModified.
int64 codeFileSeconds(const fs::path& bundle)
{
    FNPath* code = FNPath::newFromUtf8(FDynLibrary::codeFileOf(bundle.string()));
    CmTime modified, created;
    EXPECT_TRUE(FNFileSystem::instance()->getDates(code, modified, created));
    // The path came with a reference that belongs to this function.
    code->release();
    return modified.seconds();
}

TEST_F(ModuleCache, AddingLoadsOnceAndTheClearedRegistryLeavesTheCacheFile)
{
    {
        FComponentRegistry registry;
        ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
        // The classes are unknown until the module has been asked, so the first add has to load
        // it: one entry and, with deferral off, one exit.
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
        EXPECT_EQ(moduleRecorder().bundleExitCalls, 1) << "unloaded once registered";
        EXPECT_EQ(hooks.loaded, 1);
        EXPECT_EQ(hooks.cached, 0);
        EXPECT_EQ(hooks.withGroup, 1);
        EXPECT_EQ(registry.getModuleCount(), 1);

        FComponentDescription* description = registry.findByClassID(kTestClassId, TestModule::kTestCategory);
        ASSERT_NE(description, nullptr);
        ASSERT_TRUE(description->isTypeOf("FPluginComponent"));
        EXPECT_EQ(description->getName().compare(String(TestModule::kTestClassName)), 0);
        EXPECT_EQ(description->getVendor().compare(String(TestModule::kTestVendor)), 0);
        EXPECT_EQ(description->getCardinality(), kManyInstances);
        EXPECT_EQ(description->getModuleName().compare(String(u"T.bundle")), 0);
        EXPECT_TRUE(description->getSubFolder().isEmpty()) << "not found by a scan";

        EXPECT_FALSE(registry.addModule(bundlePath(kBundle))) << "the same path twice";
        // The entry count has not moved, so the second add was turned down before any loading.
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
        EXPECT_EQ(registry.countComponents(TestModule::kTestCategory), 1);
        EXPECT_FALSE(fs::exists(cacheFile())) << "saved only after a scan or in clear";
        // Empties the registry and writes the cache file that is compared below.
        registry.clear();
        EXPECT_EQ(registry.getModuleCount(), 0);
        EXPECT_EQ(registry.findByClassID(kTestClassId), nullptr);
    }
    ASSERT_TRUE(fs::exists(cacheFile()));
    // The whole file is compared, so a changed key order, indent or line end fails the test. Only
    // the host architecture and the time of the code file are worked out at run time. The
    // cardinality 2147483647 is what the description above reports as kManyInstances. There is no
    // BundleVersion key here, unlike for the copies that are given an Info.plist with a version.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<ModuleManager>\r"
        "   <list name=\"Entries\" type=\"list\">\r"
        "      <item>\r"
        "         <string name=\"Group\" value=\"Components/T\"/>\r"
        "         <int name=\"Version\" value=\"1\"/>\r"
        "         <member name=\"Values\">\r"
        "            <int name=\"Archi\" value=\"" +
        std::to_string(Platform::hostArchitecture()) +
        "\"/>\r"
        "            <string name=\"Class 00 - CID\" value=\"55B6E6E6130149B7A12C8C808ED0E396\" "
        "wide=\"true\"/>\r"
        "            <int name=\"Class 00 - Cardinality\" value=\"2147483647\"/>\r"
        "            <string name=\"Class 00 - Category\" value=\"Test Class\"/>\r"
        "            <int name=\"Class 00 - ClassFlags\" value=\"0\"/>\r"
        "            <string name=\"Class 00 - Name\" value=\"Test Component\" wide=\"true\"/>\r"
        "            <string name=\"Class 00 - SdkVersion\" value=\"1.0\" wide=\"true\"/>\r"
        "            <string name=\"Class 00 - SubCategories\" value=\"\"/>\r"
        "            <string name=\"Class 00 - Vendor\" value=\"Quelmarsh Tests\" wide=\"true\"/>\r"
        "            <string name=\"Class 00 - Version\" value=\"1.0.0\" wide=\"true\"/>\r"
        "            <string name=\"Email\" value=\"tests@quelmarsh.invalid\"/>\r"
        "            <int name=\"Flags\" value=\"16\"/>\r"
        "            <int name=\"LastModified\" value=\"" +
        std::to_string(codeFileSeconds(kBundle)) +
        "\"/>\r"
        "            <int name=\"NumClasses\" value=\"1\"/>\r"
        "            <string name=\"Url\" value=\"https://quelmarsh.invalid/\"/>\r"
        "            <string name=\"Vendor\" value=\"Quelmarsh Tests\"/>\r"
        "         </member>\r"
        "      </item>\r"
        "   </list>\r"
        "</ModuleManager>\r";
    EXPECT_EQ(readFile(cacheFile()), expected);
    // The mask leaves the nine permission bits and the special bits; the owner may read and write,
    // and nobody else may do either.
    EXPECT_EQ(fs::status(cacheFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Registers the bundle in a registry of its own and saves the cache as clear does.
void registerAndSave(const fs::path& bundle)
{
    // The load made here is counted by the recorder and the hooks, so a caller starts with at
    // least one bundle entry and has to count on from there.
    FComponentRegistry registry;
    EXPECT_TRUE(registry.addModule(bundlePath(bundle)));
    registry.clear();
}

TEST_F(ModuleCache, ALaterRegistryTakesTheClassesFromTheCacheWithoutLoading)
{
    registerAndSave(kBundle);
    ASSERT_EQ(moduleRecorder().bundleEntryCalls, 1);

    FComponentRegistry registry;
    ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
    // The one load belongs to registerAndSave and the one cache hit to this registry; each came
    // with a group, which makes withGroup 2.
    EXPECT_EQ(hooks.loaded, 1);
    EXPECT_EQ(hooks.cached, 1);
    EXPECT_EQ(hooks.withGroup, 2);
    FComponentDescription* description = registry.findDescription(TestModule::kTestCategory, 0);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getClassID(), kTestClassId);
    // The cache file holds the address once for the module and not for each class, so the
    // description has to take it from the module's values.
    EXPECT_EQ(description->getUrl().compare(String(u"https://quelmarsh.invalid/")), 0);
    EXPECT_EQ(description->getVersion().compare(String(u"1.0.0")), 0);
    // The module object is in the list, but its code stays out of memory until something needs it.
    EXPECT_FALSE(registry.getModuleAt(0)->isLoaded());
}

TEST_F(ModuleCache, ANewerCodeFileOrAnotherBundleVersionLoadsTheModuleAgain)
{
    // The change is made after the cache was saved and before the second registry looks at it;
    // loadsAgain tells whether that registry must then distrust the group.
    struct Case
    {
        const char* name;
        void (*change)(const fs::path& bundle);
        bool loadsAgain;
    };
    // Each change touches one thing only: the second leaves Info.plist alone, and the third
    // rewrites Info.plist without touching the code file, so each check is tested by itself.
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, false},
        {"newer code file",
         [](const fs::path& bundle)
         {
             const fs::path code = bundle / "Contents/Linux/T.so";
             // The cache compares whole seconds, so a shift of less than one second might not
             // show.
             fs::last_write_time(code, fs::last_write_time(code) + std::chrono::seconds(10));
         },
         true},
        {"other bundle version", [](const fs::path& bundle) { writeInfoPlist(bundle, "1.1"); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every copy is called T and shares the group "Components/T", so the file of the case
        // before must not be found by this one.
        fs::remove(cacheFile());
        const fs::path bundle = copyBundle(c.name);
        // The version must be there before the first registration, so that the saved group has one
        // to compare with.
        writeInfoPlist(bundle, "1.0");
        registerAndSave(bundle);
        // The recorder is not reset between cases, so the count is relative. The first case stays
        // at 1, the second goes from 2 to 3, and the third goes from 4 to 5.
        const int32 loads = moduleRecorder().bundleEntryCalls;
        c.change(bundle);

        FComponentRegistry registry;
        ASSERT_TRUE(registry.addModule(bundlePath(bundle)));
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, loads + (c.loadsAgain ? 1 : 0));
        EXPECT_NE(registry.findByClassID(kTestClassId), nullptr);
        // With false the pool only looks for the group and does not make one; other tests rely on
        // this when they expect a null pointer.
        FDefaults* group = registry.getCachePool()->getDefaults("Components/T", 1, false);
        ASSERT_NE(group, nullptr);
        // After a reload the group must carry the new time, or the module would be loaded again at
        // every later start.
        EXPECT_EQ(group->getInt64("LastModified"), codeFileSeconds(bundle));
        const char16* version = group->getString16("BundleVersion");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(std::u16string(version), std::string(c.name) == "other bundle version" ? u"1.1" : u"1.0");
    }
}

TEST_F(ModuleCache, AFactoryThatRefusesTheCacheIsLoadedEveryTime)
{
    // Must be set before the module is loaded, because the registry reads the flags from the
    // factory.
    moduleRecorder().factoryFlags = kUnicodeFactory | kNoCacheFactory;
    {
        FComponentRegistry registry;
        ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
        FDefaults* group = registry.getCachePool()->getDefaults("Components/T", 1, false);
        ASSERT_NE(group, nullptr);
        // The group is still made, but -1 classes marks it as one that cannot stand in for a load,
        // and no class values are kept beside it.
        EXPECT_EQ(group->getInt64("NumClasses"), -1);
        EXPECT_FALSE(group->hasKey("Class 00 - CID"));
        EXPECT_FALSE(group->hasKey("Class 00 - Name"));
        registry.clear();
    }
    FComponentRegistry registry;
    ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
    // Both registries had to load, so there are two entries, two loaded calls and no cached call.
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 2);
    EXPECT_EQ(hooks.loaded, 2);
    EXPECT_EQ(hooks.cached, 0);
}

TEST_F(ModuleCache, AnUncachedClassNameVoidsTheGroup)
{
    registerAndSave(kBundle);
    FComponentRegistry registry;
    // Only the second registry knows the name, so the saved group does contain the class. The name
    // has to be added before addModule, which is where the group is judged.
    registry.addUncachedName(u"Test Component");
    ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 2);
    EXPECT_EQ(hooks.loaded, 2);
    EXPECT_EQ(hooks.cached, 0);
    // The name only bars the class from the cache; once loaded, the class is registered as usual.
    EXPECT_NE(registry.findByClassID(kTestClassId), nullptr);
}

TEST_F(ModuleCache, AModuleWithoutClassesIsNeverLoadedAgain)
{
    // The failure is remembered by path for the whole process, so using the bundle itself would
    // spoil it for the other tests.
    const fs::path bundle = copyBundle("empty");
    moduleRecorder().classCount = 0;
    {
        FComponentRegistry registry;
        EXPECT_FALSE(registry.addModule(bundlePath(bundle)));
        EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
        EXPECT_EQ(registry.getModuleCount(), 0);
        // No group is left behind, so the refusal further down cannot come from the cache.
        EXPECT_EQ(registry.getCachePool()->getDefaults("Components/T", 1, false), nullptr);
    }
    // From here on a load would find a class and succeed. That the second registry still refuses,
    // with the entry count at 1, shows that it never tried.
    moduleRecorder().classCount = 1;
    FComponentRegistry registry;
    EXPECT_FALSE(registry.addModule(bundlePath(bundle)));
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1) << "remembered as failed for the process";
}

TEST_F(ModuleCache, CodeForAnotherMachineIsNeitherLoadedNorCached)
{
    const fs::path bundle = fs::path(prefs.folder.path) / "foreign/F.bundle";
    fs::create_directories(bundle / "Contents/Linux");
    // An ELF header of a 32-bit PowerPC shared object.
    std::string header = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0};
    // The identification part of an ELF header is 16 bytes long, so the padding puts the type and
    // machine fields that follow at offset 16.
    header.resize(16, 0);
    // Made from a list of characters, because a C string would end at its first zero.
    header += std::string{0, 3, 0, 20};
    header.resize(64, 0);
    std::ofstream(bundle / "Contents/Linux/F.so", std::ios::binary) << header;

    FComponentRegistry registry;
    EXPECT_FALSE(registry.addModule(bundlePath(bundle)));
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 0);
    EXPECT_EQ(registry.getCachePool()->getDefaults("Components/F", 1, false), nullptr);
    // There is no group to save, so even clear writes no file.
    registry.clear();
    EXPECT_FALSE(fs::exists(cacheFile()));
}

// Answers where a self-registering factory's classes lie.
class PathInfo final : public IComponentPathInfo
{
public:
    // Hands out the object without adding a reference, which is enough here because the count
    // means nothing for this class.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        *object = interfaceId == IComponentPathInfo::iid || interfaceId == FUnknown::iid ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    // The object lives on the stack of the test, so the count is a fixed 1 and release must not
    // delete.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult reservedSlot1() override { return kResultOk; }
    tresult reservedSlot2() override { return kResultOk; }
    tresult getModulePath(const ClassInfoUnicode*, char16* buffer, int32 capacity) override
    {
        return copy(u"/Library/Somewhere/T.bundle", buffer, capacity);
    }
    tresult getSubFolder(const ClassInfoUnicode*, char16* buffer, int32 capacity) override
    {
        return copy(u"Somewhere", buffer, capacity);
    }

private:
    static tresult copy(std::u16string_view text, char16* buffer, int32 capacity)
    {
        // The closing zero needs a place too. "Somewhere" has 9 characters, so a capacity of 9 is
        // refused with the buffer untouched, while 10 is enough and puts the zero at index 9.
        if (int32(text.size()) >= capacity) return kResultFalse;
        text.copy(buffer, text.size());
        buffer[text.size()] = 0;
        return kResultOk;
    }
};

TEST_F(ModuleCache, AKeptModulesFactoryRegistersItsClassesWithTheContextsPaths)
{
    moduleRecorder().factoryFlags = kUnicodeFactory | kKeepLoadedFactory;
    FComponentRegistry registry;
    ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
    auto* module = static_cast<FModule*>(registry.getModuleAt(0));
    EXPECT_TRUE(module->isLoaded()) << "flag 8 keeps it loaded";
    EXPECT_TRUE(registry.findByClassID(kTestClassId)->isModuleNonDiscardable());
    IPluginFactory* factory = module->getFactory(false);
    ASSERT_NE(factory, nullptr);

    // Takes away the description that addModule made, so the one found below can only come from
    // registerPluginFactory.
    registry.unregisterClass(kTestClassId);
    PathInfo paths;
    EXPECT_EQ(registry.registerPluginFactory(factory, &paths), 0);
    FComponentDescription* description = registry.findByClassID(kTestClassId);
    ASSERT_NE(description, nullptr);
    // Path and subfolder are those that PathInfo answered, not the place the factory was really
    // loaded from.
    EXPECT_EQ(description->getModulePath()->toUtf8String(), "/Library/Somewhere/T.bundle");
    EXPECT_EQ(description->getSubFolder().compare(String(u"Somewhere")), 0);
    EXPECT_EQ(hooks.loaded, 1) << "no hooks for a self-registering factory";

    EXPECT_TRUE(registry.setModuleNonDiscardable(kTestClassId, false));
    // The call names a class, but the setting it changes belongs to the module behind that class.
    EXPECT_FALSE(module->isKeepLoaded());
    // An id that no description has is answered with false.
    EXPECT_FALSE(registry.setModuleNonDiscardable(FUID(1, 2, 3, 4), true));
}

TEST_F(ModuleCache, TheFirstCountScansTheDefaultFolderOnce)
{
    // The default folder of the registry is Components inside this bundle's Contents, so it must
    // be filled before the first count.
    const fs::path contents = fs::path(prefs.folder.path) / "App.bundle/Contents";
    const fs::path bundle = contents / "Components/X/T.bundle";
    fs::create_directories(bundle.parent_path());
    fs::copy(kBundle, bundle, fs::copy_options::recursive);

    FComponentRegistry registry;
    // Nothing was added by hand: the count itself starts the scan.
    EXPECT_EQ(registry.countComponents(TestModule::kTestCategory), 1);
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
    EXPECT_EQ(moduleRecorder().bundleExitCalls, 1) << "unloaded before the scan returned";
    FComponentDescription* description = registry.findByClassID(kTestClassId);
    ASSERT_NE(description, nullptr);
    // The subfolder is what lies between Components and the bundle. For Components/X/T.bundle it
    // is "X", and the cache group becomes "Components/X/T".
    EXPECT_EQ(description->getSubFolder().compare(String(u"X")), 0);
    EXPECT_NE(registry.getCachePool()->getDefaults("Components/X/T", 1, false), nullptr);
    EXPECT_TRUE(fs::exists(cacheFile())) << "a scan saves the cache";
    // SetUp had turned deferral off, so finding it on shows that the scan sets it at its end and
    // does not go back to the former state.
    EXPECT_TRUE(isDeferUnload()) << "back on after the scan";

    // This second bundle would be found by another scan, so the unchanged counts below prove that
    // there was none.
    fs::create_directories(contents / "Components/Y");
    fs::copy(kBundle, contents / "Components/Y/T.bundle", fs::copy_options::recursive);
    EXPECT_EQ(registry.countComponents(TestModule::kTestCategory), 1);
    EXPECT_EQ(registry.getModuleCount(), 1) << "the second count scans nothing";
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
}

TEST_F(ModuleCache, SystemFoldersAreTheMachinesAndTheUsersDataFolders)
{
    // The machine folder is named but not created, so the one module can only come from the user's
    // data folder, and a missing folder does not stop the scan.
    FS::Testing::ScopedEnvironment machine("QUELMARSH_SYSTEM_DATA", fs::path(prefs.folder.path) / "machine");
    const fs::path bundle = fs::path(prefs.folder.path) / "data/Quelmarsh/Components/T.bundle";
    fs::create_directories(bundle.parent_path());
    fs::copy(kBundle, bundle, fs::copy_options::recursive);

    FComponentRegistry registry;
    EXPECT_EQ(registry.scanSystemFolders(), 1);
    EXPECT_EQ(registry.getModuleCount(), 1);
    EXPECT_NE(registry.getCachePool()->getDefaults("Components/T", 1, false), nullptr);
}

// Records the registry's module events in order.
struct EventLog final : IComponentRegistryListener
{
    void descriptionAdded(FComponentDescription*) override { events.push_back("added"); }
    void descriptionRemoved(FComponentDescription*) override { events.push_back("removed"); }
    void moduleFromCache(FModuleBase*) override { events.push_back("from cache"); }
    void moduleLoading(FModuleBase*) override { events.push_back("loading"); }
    void moduleClassAdded(FModuleBase*, FComponentDescription*) override { events.push_back("class added"); }
    bool acceptModule(const FNPath*) override
    {
        // Noted before answering, so that a refused module leaves its mark in the log as well.
        events.push_back("accept?");
        return accept;
    }
    std::vector<std::string> events;
    bool accept = true;
};

TEST_F(ModuleCache, ListenersHearOfModulesAndMayRefuseThem)
{
    {
        FComponentRegistry registry;
        EventLog log;
        registry.addListener(&log);
        ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
        // Removed before clear so that the log holds only what addModule caused, and before the
        // log itself ends.
        registry.removeListener(&log);
        registry.clear();
        // On a load the question comes first, then the loading, then the description, and last the
        // tie between class and module.
        EXPECT_EQ(log.events, (std::vector<std::string>{"accept?", "loading", "added", "class added"}));
    }
    FComponentRegistry registry;
    EventLog log;
    registry.addListener(&log);
    ASSERT_TRUE(registry.addModule(bundlePath(kBundle)));
    // A module taken from the cache gives neither "loading" nor "class added", so a listener
    // cannot count on those two for every module.
    EXPECT_EQ(log.events, (std::vector<std::string>{"accept?", "from cache", "added"}));

    log.events.clear();
    log.accept = false;
    // A copy has a new path; the bundle itself is already registered here and would be refused for
    // that reason instead.
    EXPECT_FALSE(registry.addModule(bundlePath(copyBundle("refused"))));
    EXPECT_EQ(log.events, std::vector<std::string>{"accept?"});
    // The only entry is the one from the first registry above.
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 1);
    registry.removeListener(&log);
}

TEST_F(ModuleCache, SnapshotsComeFromTheBundlesResourcesAlsoForCodeInX86_64Win)
{
    const fs::path bundle = copyBundle("snap");
    const fs::path snapshots = bundle / "Contents/Resources/Snapshots";
    fs::create_directories(snapshots);
    // The picture is found by its name, which is the 32 digits of the class id followed by
    // "_snapshot.png".
    const fs::path picture = snapshots / "55B6E6E6130149B7A12C8C808ED0E396_snapshot.png";
    std::ofstream(picture) << "png";
    fs::create_directories(bundle / "Contents/x86_64-win");
    fs::copy_file(bundle / "Contents/Linux/T.so", bundle / "Contents/x86_64-win/T.so");

    FNPath codeFile = bundlePath(bundle / "Contents/x86_64-win/T.so");
    // This path names the code file and not the bundle, and the registry has to be told so.
    codeFile.setKind(kPathFile);
    for (const FNPath& path : {bundlePath(bundle), codeFile})
    {
        SCOPED_TRACE(path.toUtf8String());
        FComponentRegistry registry;
        ASSERT_TRUE(registry.addModule(path));
        // Given the bundle or the code file two folders below it, the search must end in the same
        // Contents/Resources/Snapshots. The path comes with a reference that is released below.
        FNPath* snapshot = registry.findByClassID(kTestClassId)->getSnapshotPath();
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->toUtf8String(), picture.string());
        snapshot->release();
    }
    fs::remove(picture);
    // A new registry makes a new description after the picture has gone, so no earlier answer can
    // be reused.
    FComponentRegistry registry;
    ASSERT_TRUE(registry.addModule(bundlePath(bundle)));
    EXPECT_EQ(registry.findByClassID(kTestClassId)->getSnapshotPath(), nullptr) << "no picture, no path";
}

// A module described by text, as an installer's list would.
struct DescribedModule final : ModuleInfo
{
    // The defaults make a valid entry; a test spoils one field at a time. Vendor and version
    // differ from those of the module, so it shows which source a description used.
    struct Entry final : ClassEntry
    {
        std::string getClassId() const override { return classId; }
        int32 getCardinality() const override { return 1; }
        std::string getCategory() const override { return category; }
        std::string getName() const override { return name; }
        uint32 getClassFlags() const override { return 3; }
        std::string getSubCategories() const override { return "Sub"; }
        std::string getVendor() const override { return "Entry Vendor"; }
        std::string getVersion() const override { return "2.0"; }
        std::string getSdkVersion() const override { return "1.0"; }
        std::string getSnapshotPath() const override { return "/pictures/described.png"; }
        std::vector<std::string> getCompatibleClassIds() const override
        {
            // The second text is no class id and has to be dropped, which leaves a list of one.
            return {"00112233445566778899AABBCCDDEEFF", "not an id"};
        }
        std::string classId = "55B6E6E6130149B7A12C8C808ED0E396";
        std::string category = "Described";
        // The literal is split because a hex escape takes every hex digit that follows: without
        // the break, the "c" would be read as part of the escape.
        std::string name = "D\xC3\xA9"
                           "crit";
    };

    std::string getPath() const override { return path; }
    std::string getVendor() const override { return "Info Vendor"; }
    std::string getUrl() const override { return "https://info.invalid"; }
    std::string getEmail() const override { return "info@info.invalid"; }
    int32 getFlags() const override { return kUnicodeFactory; }
    // The pointers lead into the entries vector and hold only until it is changed or the module
    // description ends.
    std::vector<const ClassEntry*> getClasses() const override
    {
        std::vector<const ClassEntry*> list;
        for (const Entry& entry : entries)
            list.push_back(&entry);
        return list;
    }
    int32 getArchitectures() const override { return kComponentX64; }

    std::string path;
    std::vector<Entry> entries{Entry{}};
};

TEST_F(ModuleCache, AModuleInfoRegistersItsClassesWithoutLoading)
{
    DescribedModule info;
    info.path = kBundle;
    struct Case
    {
        const char* name;
        void (*spoil)(DescribedModule& info);
    };
    // Each case breaks one thing. Taking the last digit off the class id, for example, leaves 31
    // of 32.
    const Case refused[] = {
        {"no classes", [](DescribedModule& info) { info.entries.clear(); }},
        {"no category", [](DescribedModule& info) { info.entries[0].category.clear(); }},
        {"short class id", [](DescribedModule& info) { info.entries[0].classId.pop_back(); }},
        {"uncached name", [](DescribedModule& info) { info.entries[0].name = "Test Component"; }},
    };
    for (const Case& c : refused)
    {
        // Spoils a copy, so that one case does not carry over into the next or into the good
        // registration below.
        DescribedModule spoiled = info;
        c.spoil(spoiled);
        FComponentRegistry registry;
        registry.addUncachedName(u"Test Component");
        EXPECT_FALSE(registry.registerFromModuleInfo(spoiled)) << c.name;
        // A refused description must not leave a half-registered module behind.
        EXPECT_EQ(registry.getModuleCount(), 0) << c.name;
    }

    FComponentRegistry registry;
    ASSERT_TRUE(registry.registerFromModuleInfo(info));
    EXPECT_FALSE(registry.registerFromModuleInfo(info)) << "registered already";
    EXPECT_EQ(moduleRecorder().bundleEntryCalls, 0);
    // The hooks are told of a cached class, since nothing was loaded to learn of it.
    EXPECT_EQ(hooks.cached, 1);
    FComponentDescription* description = registry.findDescription("Described", 0);
    ASSERT_NE(description, nullptr);
    // The two UTF-8 bytes of the accented letter must arrive as one UTF-16 character.
    EXPECT_EQ(description->getName().compare(String(u"D\u00e9crit")), 0);
    EXPECT_EQ(std::u16string(description->getVendor().text16()), u"Entry Vendor");
    // An entry has no address of its own, so the one of the module is used.
    EXPECT_EQ(std::u16string(description->getUrl().text16()), u"https://info.invalid");
    EXPECT_EQ(description->getClassFlags(), 3u);
    ASSERT_EQ(description->getCompatibleClassIDs()->size(), 1u);
    // The 32 digits are read as four groups of eight, so "00112233" becomes the first word
    // 0x00112233.
    EXPECT_EQ(description->getCompatibleClassIDs()->at(0),
              FUID(0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF));
    FNPath* snapshot = description->getSnapshotPath();
    ASSERT_NE(snapshot, nullptr);
    // The path is taken as given; the test creates no such picture.
    EXPECT_EQ(snapshot->toUtf8String(), "/pictures/described.png");
    snapshot->release();
    // The id asked for is not the class's own but the one it claims to be compatible with, as a
    // caller with an older id would ask.
    std::vector<FComponentDescription*> compatible =
        registry.findCompatible("Described", FUID(0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF));
    EXPECT_EQ(compatible, std::vector<FComponentDescription*>{description});
}

} // namespace
} // namespace Quelmarsh
