/*
 * Loads real test bundles through Module::create and checks the calls made into them, the error
 * texts, the warnings and the records read from their factories. The test module counts its calls
 * in moduleRecorder(), which the test reads as well, so a case resets the recorder before a load
 * whose counts it compares. Settings of the recorder, such as the class count or the factory
 * flags, steer what the module answers. Dropping the last Module::Ptr is what brings the exit
 * call.
 */
#include "server/hosting/module.h"

#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/services/tests/testmodule/modulerecorder.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

// Each case runs in a process of its own: a loaded module's code stays, and the
// process-wide log writer is the first one installed.
namespace Quelmarsh::Qyx3::Hosting::HostingModuleTest
{
namespace
{

namespace fs = std::filesystem;
using TestModule::moduleRecorder;

const std::string kBundle = QM_TEST_PLUGIN_BUNDLE;

// Only puts the path together; a bundle that is not there shows up later as a failed load.
std::string variant(const std::string& name)
{
    return std::string(QM_HOSTING_TEST_BUNDLES) + "/" + name + ".bundle";
}

// The process log's warnings, collected from the start of the case. The recorder
// stays for the process: the process-wide writer is released only at exit.
struct WarningLog
{
    // The member lines is bound by its initialiser before this body runs, so the writer handed
    // over is already valid.
    WarningLog() { setGlobalLogWriter(&lines); }
    // Takes the lines gathered since the last call, so a case that loads several modules can
    // expect the warnings of the latest load alone. Lines of other kinds are dropped along with
    // them.
    std::vector<std::string> warnings()
    {
        std::vector<std::string> found;
        for (const std::string& text : lines.takeTexts())
            if (text.find("WARNING") != std::string::npos) found.push_back(text);
        return found;
    }
    static Quelmarsh::Testing::LineRecorder& recorder()
    {
        // Made on first use and never deleted, so it is still alive when the log writer is
        // released at exit.
        static Quelmarsh::Testing::LineRecorder* const made = new Quelmarsh::Testing::LineRecorder;
        return *made;
    }
    Quelmarsh::Testing::LineRecorder& lines = recorder();
};

// Changes the working directory for the case and back.
struct WorkingDirectory
{
    // The old folder is noted in the initialiser, before the body changes it. The destructor then
    // restores it even when a failed ASSERT leaves the case early.
    explicit WorkingDirectory(const std::string& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingDirectory() { fs::current_path(previous); }
    fs::path previous;
};

// How often the module's entry, exit and factory functions ran. The defaulted comparison lets one
// EXPECT_EQ check all three numbers together.
struct LoadCounts
{
    int32 entry, exit, factory;
    bool operator==(const LoadCounts&) const = default;
};

LoadCounts counts()
{
    return {moduleRecorder().bundleEntryCalls, moduleRecorder().bundleExitCalls, moduleRecorder().getFactoryCalls};
}

TEST(HostingModule, LoadsABundleCallsItsEntryHandsTheContextToItsFactoryAndExitsAfterTheFactoryWent)
{
    moduleRecorder().reset();
    WarningLog log;
    std::string error;
    Module::Ptr module = Module::create(kBundle, error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(module->getPath(), kBundle);
    EXPECT_EQ(module->getName(), "T.bundle");
    // One entry and one factory call, but no exit while the module is held.
    EXPECT_EQ(counts(), (LoadCounts{1, 0, 1}));
    EXPECT_NE(moduleRecorder().bundleHandle.load(), nullptr);
    EXPECT_EQ(moduleRecorder().liveFactories, 1);

    int context = 0;
    // The address of a plain int serves only as a value to recognise again. There is no object
    // behind it, so nothing may call through this pointer.
    FUnknown* host = reinterpret_cast<FUnknown*>(&context);
    module->setHostContext(host);
    EXPECT_EQ(moduleRecorder().setHostContextCalls, 1);
    EXPECT_EQ(moduleRecorder().hostContext.load(), host);

    // Gives up the only reference, so the exit count goes from 0 to 1 and no factory is left
    // alive.
    module.reset();
    EXPECT_EQ(counts(), (LoadCounts{1, 1, 1}));
    EXPECT_EQ(moduleRecorder().liveFactories, 0);
    EXPECT_TRUE(log.warnings().empty()) << "an absolute path is no warning";
}

TEST(HostingModule, WithoutFactory3TheContextIsNotHandedOn)
{
    moduleRecorder().reset();
    // With this switched off, the setHostContext call that is counted once in the case above must
    // not reach the factory at all.
    moduleRecorder().offerFactory3 = false;
    std::string error;
    Module::Ptr module = Module::create(kBundle, error);
    ASSERT_TRUE(module) << error;
    int context = 0;
    module->setHostContext(reinterpret_cast<FUnknown*>(&context));
    EXPECT_EQ(moduleRecorder().setHostContextCalls, 0);
}

TEST(HostingModule, RelativePathsLoadFromTheWorkingDirectoryWithAWarningAndKeepTheirName)
{
    FS::Testing::TemporaryFolder folder;
    fs::create_directories(folder / "sub");
    fs::copy(kBundle, folder / "sub/T.bundle", fs::copy_options::recursive);
    struct Case
    {
        std::string workingDirectory, path, name;
    };
    // The name is the text after the last slash, so "sub/T.bundle/" gives an empty one. The path
    // is kept exactly as it was passed in.
    const Case cases[] = {
        {folder.path, "sub/T.bundle", "T.bundle"},
        {folder / "sub", "T.bundle", "T.bundle"},
        {folder.path, "sub/T.bundle/", ""},
    };
    WarningLog log;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.path);
        // Declared before the module, so the module is released first and the working directory
        // changes back only afterwards.
        WorkingDirectory here(row.workingDirectory);
        std::string error;
        Module::Ptr module = Module::create(row.path, error);
        ASSERT_TRUE(module) << error;
        EXPECT_EQ(module->getPath(), row.path);
        EXPECT_EQ(module->getName(), row.name);
        const std::vector<std::string> warnings = log.warnings();
        ASSERT_EQ(warnings.size(), 1u);
        // The warning quotes the working directory, a slash and the path as given, including a
        // slash at its end. The directory is read back from the system, because its spelling may
        // differ from the one in the row.
        EXPECT_NE(warnings[0].find("\"" + fs::current_path().string() + "/" + row.path + "\""), std::string::npos)
            << warnings[0];
    }

    std::string error;
    Module::Ptr trailing = Module::create(folder / "sub/T.bundle/", error);
    ASSERT_TRUE(trailing) << error;
    EXPECT_EQ(trailing->getName(), "") << "an absolute path ending in '/' has an empty name too";
}

TEST(HostingModule, FailuresNameTheirReasonAndExitOnlyAfterAnEntry)
{
    FS::Testing::TemporaryFolder folder;
    const std::string noCode = folder / "NoCode.bundle";
    fs::create_directories(noCode + "/Contents/Linux");
    const std::string notCode = folder / "NotCode.bundle";
    fs::create_directories(notCode + "/Contents/Linux");
    std::ofstream(notCode + "/Contents/Linux/NotCode.so") << "not a shared object";
    // A shared object that exports none of the three entry points.
    const std::string noEntries = folder / "NoEntries.bundle";
    fs::create_directories(noEntries + "/Contents/Linux");
    // A real library that the system can load, so the failure comes from the missing functions and
    // not from the loader.
    fs::copy_file(QM_MODULE_RECORDER_LIBRARY, noEntries + "/Contents/Linux/NoEntries.so");

    struct Case
    {
        std::string path, error;
        LoadCounts after; // once the failed module is gone
    };
    // The counts show how far each load came. A missing exit function is noticed before the entry
    // is called, hence {0, 0, 0}. A refused entry is still followed by an exit, but the factory is
    // not asked for: {1, 1, 0}. A null factory comes after both steps and also ends with an exit:
    // {1, 1, 1}. An empty path fails without any error text.
    const Case cases[] = {
        {noCode, "Could not create Bundle for path: " + noCode, {0, 0, 0}},
        {noEntries, "Bundle does not export the required 'bundleEntry' function", {0, 0, 0}},
        {variant("TNoExit"), "Bundle does not export the required 'bundleExit' function", {0, 0, 0}},
        {variant("TRefuseEntry"), "Calling 'bundleEntry' failed", {1, 1, 0}},
        {variant("TNullFactory"), "Calling 'GetPluginFactory' returned nullptr", {1, 1, 1}},
        {"", "", {0, 0, 0}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.path);
        // The recorder is shared by all rows, so without this the counts of earlier rows would add
        // up.
        moduleRecorder().reset();
        std::string error;
        EXPECT_EQ(Module::create(row.path, error), nullptr);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(counts(), row.after);
    }

    std::string error;
    EXPECT_EQ(Module::create(notCode, error), nullptr);
    // The wording belongs to the system's loader and may differ between systems, so only the file
    // name is looked for.
    EXPECT_NE(error.find("NotCode.so"), std::string::npos) << "the loader's own text: " << error;
}

TEST(HostingModule, ClassInfosComeFromTheRichestRecordWithTheFactoryVendorWhereNoneIsGiven)
{
    struct Case
    {
        std::string bundle, name, vendor, version, sdkVersion;
        std::vector<std::string> subCategories;
        std::string subCategoriesText;
    };
    // The basic records give no version or SDK version, so both stay empty, and the vendor is the
    // factory's. The wide record brings its own vendor, and its name holds a character that takes
    // two units in UTF-16 and the four bytes written here in UTF-8.
    const Case cases[] = {
        {kBundle, "Test Component", "Quelmarsh Tests", "1.0.0", "1.0", {}, ""},
        {variant("TBasicRecords"), "Test Component", "Quelmarsh Tests", "", "", {}, ""},
        {variant("TWideNuls"), "Wide \xF0\x9F\x8E\xB5", "Vendor", "1.0.0", "1.0", {}, ""},
        {variant("TTwoSubCategories"), "Test Component", "Quelmarsh Tests", "1.0.0", "1.0", {"a", "b"}, "a|b"},
        {variant("TEmptySubCategory"), "Test Component", "Quelmarsh Tests", "1.0.0", "1.0", {"a", "", "b"},
         "a||b"},
        {variant("TTrailingBar"), "Test Component", "Quelmarsh Tests", "1.0.0", "1.0", {"a"}, "a"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.bundle);
        moduleRecorder().reset();
        // The second index has no record at all and is left out.
        moduleRecorder().classCount = 2;
        std::string error;
        Module::Ptr module = Module::create(row.bundle, error);
        ASSERT_TRUE(module) << error;
        const std::vector<ClassInfo> infos = module->classInfos();
        ASSERT_EQ(infos.size(), 1u);
        const ClassInfo& info = infos[0];
        EXPECT_EQ(info.classId(), TestModule::kTestClassId);
        EXPECT_EQ(info.cardinality(), kManyInstances);
        EXPECT_EQ(info.category(), "Test Class");
        EXPECT_EQ(info.name(), row.name);
        EXPECT_EQ(info.vendor(), row.vendor);
        EXPECT_EQ(info.version(), row.version);
        EXPECT_EQ(info.sdkVersion(), row.sdkVersion);
        EXPECT_EQ(info.subCategories(), row.subCategories);
        EXPECT_EQ(info.subCategoriesText(), row.subCategoriesText);
        EXPECT_EQ(info.classFlags(), 0u);
    }
}

// A bar ends a part, and an empty rest after the last bar adds none: "|" gives one empty part,
// while "|a" gives an empty part and "a". Empty parts at the start or in the middle are kept.
TEST(HostingModule, SubCategoryTextsSplitAtEveryBar)
{
    using Split = std::vector<std::string>;
    EXPECT_EQ(ClassInfo::splitSubCategories(""), Split{});
    EXPECT_EQ(ClassInfo::splitSubCategories("|"), Split{""});
    EXPECT_EQ(ClassInfo::splitSubCategories("|a"), (Split{"", "a"}));
    EXPECT_EQ(ClassInfo::splitSubCategories("Fx|Delay|Stereo"), (Split{"Fx", "Delay", "Stereo"}));
}

TEST(HostingModule, FactoryInfoReadsItsFieldsAndFlagBitsAndAMoveLeavesTheSourceZeroed)
{
    moduleRecorder().reset();
    std::string error;
    Module::Ptr module = Module::create(kBundle, error);
    ASSERT_TRUE(module) << error;
    struct Case
    {
        int32 flags;
        bool noCache, licenseCheck, keepLoaded;
    };
    // The first rows set one bit at a time. 0x1B is 0x10 + 0x8 + 0x2 + 0x1: all three known flags
    // plus one without a question here, which must not disturb the others.
    for (const Case& row : {Case{0, false, false, false}, Case{0x1, true, false, false}, Case{0x2, false, true, false},
                            Case{0x8, false, false, true}, Case{0x1B, true, true, true}})
    {
        SCOPED_TRACE(row.flags);
        // Changed while the module stays loaded, so factoryInfo() has to ask the factory anew on
        // each call; a stored answer would fail from the second row on.
        moduleRecorder().factoryFlags = row.flags;
        const FactoryInfo info = module->factoryInfo();
        EXPECT_EQ(info.flags(), row.flags);
        EXPECT_EQ(info.noCache(), row.noCache);
        EXPECT_EQ(info.licenseCheck(), row.licenseCheck);
        EXPECT_EQ(info.keepLoaded(), row.keepLoaded);
    }

    FactoryInfo source = module->factoryInfo();
    EXPECT_EQ(source.vendor(), "Quelmarsh Tests");
    EXPECT_EQ(source.url(), "https://quelmarsh.invalid/");
    EXPECT_EQ(source.email(), "tests@quelmarsh.invalid");
    // A copy taken before the move, since the source no longer holds these bytes afterwards.
    const Quelmarsh::FactoryInfo before = source.record();
    FactoryInfo moved(std::move(source));
    EXPECT_EQ(std::memcmp(&moved.record(), &before, sizeof before), 0);
    const Quelmarsh::FactoryInfo zero{};
    EXPECT_EQ(std::memcmp(&source.record(), &zero, sizeof zero), 0); // NOLINT(bugprone-use-after-move)

    // A field without a NUL is read whole.
    Quelmarsh::FactoryInfo full{};
    // Fills the whole field and leaves no room for a terminator; the expected text has all 64
    // characters.
    std::memset(full.vendor, 'v', sizeof full.vendor);
    EXPECT_EQ(FactoryInfo(full).vendor(), std::string(64, 'v'));
}

TEST(HostingModule, TheStagedClientModuleDescribesItsOneServiceClientClass)
{
    // This is the module from the staged tree and not a test bundle, so the recorder plays no
    // part. The expected texts are written out below and have to change together with the module's
    // own version and names.
    const std::string obrinet = std::string(QM_STAGE_TREE) + "/Varnhold/obrinet.bundle";
    std::string error;
    Module::Ptr module = Module::create(obrinet, error);
    ASSERT_TRUE(module) << error;
    const std::vector<ClassInfo> infos = module->classInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].category(), "Service Client");
    EXPECT_EQ(infos[0].name(), "Obrinet");
    EXPECT_EQ(infos[0].version(), "1.3.100.79");
    EXPECT_EQ(infos[0].sdkVersion(), "1.0.0");
    EXPECT_EQ(infos[0].vendor(), "Quelmarsh");
    EXPECT_EQ(module->factoryInfo().vendor(), "Quelmarsh");
}

} // namespace
} // namespace Quelmarsh::Qyx3::Hosting::HostingModuleTest
