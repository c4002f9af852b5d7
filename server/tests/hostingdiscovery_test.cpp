/*
 * Checks the path lookups of Module: snapshots grouped by class, the module info file, the test
 * for a bundle, and the search for installed modules. The cases build the folder trees they need
 * in a temporary folder, through writeFile and makeModule, and compare the answers with what they
 * put there. The search case also points HOME at its temporary folder before it asks.
 */
#include "server/hosting/module.h"

#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Quelmarsh::Qyx3::Hosting::HostingDiscoveryTest
{
namespace
{

namespace fs = std::filesystem;

const std::string kBundle = QM_TEST_PLUGIN_BUNDLE;

// An output stream makes no folders, so the parents come first. The unnamed stream closes at the
// end of its statement, so the text is written out when the function returns.
void writeFile(const fs::path& file, const std::string& text = "")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A "qyx3" bundle folder whose code is a copy of the test module, or a text file.
void makeModule(const fs::path& folder, bool machineCode)
{
    // The code file takes the bundle's name without its extension: "Good.qyx3" gets
    // "Good.qyx3/Contents/Linux/Good.so".
    const fs::path code = folder / "Contents/Linux" / (folder.stem().string() + ".so");
    fs::create_directories(code.parent_path());
    if (machineCode)
        fs::copy_file(kBundle + "/Contents/Linux/T.so", code);
    else
        writeFile(code, "#!/bin/sh\n");
}

TEST(HostingDiscovery, SnapshotsAreReadFromTheirNamesAndGroupedByClass)
{
    FS::Testing::TemporaryFolder folder;
    const fs::path snapshots = folder / "M.bundle/Contents/Resources/Snapshots";
    const std::string first = "0123456789ABCDEF0123456789abcdef";
    const std::string second = "FEDCBA98765432100000000000000001";
    // Only the first three names are snapshots. The others fail on one point each: an id that is
    // too short, a ".jpg" ending, and an extra letter after the 32 digits.
    for (const std::string& name :
         {first + "_snapshot_2.0x.png", first + "_snapshot.png", second + "_snapshot_1.5x.png",
          "123_snapshot_" + first + ".png", first + "_snapshot.jpg", first + "X_snapshot.png"})
        writeFile(snapshots / name);

    const std::vector<Snapshot> found = Module::snapshots(folder / "M.bundle");
    ASSERT_EQ(found.size(), 2u);
    // Each pair of hex digits becomes one byte in the written order, and upper and lower case read
    // the same, so the two halves of the id give equal bytes.
    const uint8 firstBytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(found[0].classId.bytes(), firstBytes, 16), 0);
    ASSERT_EQ(found[0].images.size(), 2u);
    // The plain image comes first although the 2.0x file was written before it. A name without a
    // scale counts as 1.0.
    EXPECT_EQ(found[0].images[0].path, (snapshots / (first + "_snapshot.png")).string());
    EXPECT_EQ(found[0].images[0].scaleFactor, 1.0);
    EXPECT_EQ(found[0].images[1].path, (snapshots / (first + "_snapshot_2.0x.png")).string());
    EXPECT_EQ(found[0].images[1].scaleFactor, 2.0);
    EXPECT_EQ(found[1].classId.bytes()[0], 0xFE);
    EXPECT_EQ(found[1].classId.bytes()[15], 0x01);
    ASSERT_EQ(found[1].images.size(), 1u);
    EXPECT_EQ(found[1].images[0].scaleFactor, 1.5);

    EXPECT_TRUE(Module::snapshots(folder / "Missing.bundle").empty());
}

TEST(HostingDiscovery, TheModuleInfoFileIsFoundOnlyWhereItIs)
{
    FS::Testing::TemporaryFolder folder;
    const fs::path info = folder / "M.bundle/Contents/Resources/moduleinfo.json";
    writeFile(info, "{}");
    EXPECT_EQ(Module::moduleInfoFile(folder / "M.bundle"), info.string());
    EXPECT_EQ(Module::moduleInfoFile(folder / "Other.bundle"), std::nullopt);
    EXPECT_EQ(Module::moduleInfoFile(kBundle), std::nullopt);
}

TEST(HostingDiscovery, ABundleIsAFolderWithCode)
{
    FS::Testing::TemporaryFolder folder;
    // The folder for the code exists here but holds no file, which is not enough for a bundle.
    fs::create_directories(folder / "Empty.bundle/Contents/Linux");
    EXPECT_TRUE(Module::isBundle(kBundle));
    EXPECT_FALSE(Module::isBundle(folder / "Empty.bundle"));
    EXPECT_FALSE(Module::isBundle(folder / "Missing.bundle"));
}

TEST(HostingDiscovery, InstalledModulesAreTheQyx3BundlesWithMachineCodeFollowingLinkedFolders)
{
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable("HOME", home.path);
    const fs::path plugins = home / ".qyx3";
    const fs::path elsewhere = home / "elsewhere";
    makeModule(plugins / "Good.qyx3", true);
    makeModule(plugins / "Script.qyx3", false);
    fs::create_directories(plugins / "Empty.qyx3");
    makeModule(plugins / "Sub/Deep.qyx3", true);
    makeModule(plugins / "Pack.bundle/Contents/Inner.qyx3", true);
    makeModule(elsewhere / "Far.qyx3", true);
    fs::create_directory_symlink(elsewhere, plugins / "Linked");
    // This link leads back to a folder above itself. The search has to end all the same and name
    // each module once.
    fs::create_directory_symlink(plugins, plugins / "Sub/Loop");

    std::vector<std::string> found;
    // The results are compared as canonical paths, so the root must be canonical too. Modules
    // outside the temporary home are left out, because the machine may have some of its own; the
    // added "/" keeps out a neighbour whose name merely starts like the root.
    const std::string root = fs::canonical(home.path).string();
    for (const std::string& module : Module::findInstalledModules())
        if (module.starts_with(root + "/")) found.push_back(module);
    // The order is checked as well: Good, then Far behind "Linked", then Deep in "Sub". Far
    // appears under its real folder and not under the link. Script has no machine code, Empty has
    // no code at all, and Inner lies inside another bundle folder, so none of them is listed.
    EXPECT_EQ(found, (std::vector<std::string>{fs::canonical(plugins / "Good.qyx3").string(),
                                               fs::canonical(elsewhere / "Far.qyx3").string(),
                                               fs::canonical(plugins / "Sub/Deep.qyx3").string()}));
}

} // namespace
} // namespace Quelmarsh::Qyx3::Hosting::HostingDiscoveryTest
