/*
 * Loads two small modules that lie beside the test binary and checks how a library object finds
 * them, shares them and gives them up. Each module exports a function that returns its own number,
 * and kindOf calls it to learn which of the two was really loaded. The later tests look past the
 * object to the system loader: they compare handles, count loads and read error texts. Tests that
 * need files elsewhere build a temporary folder and remove it again.
 */
#include "base/fdynlibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;

using ModuleKind = int (*)();

// Both numbers differ from 0, which kindOf keeps for a library without the function.
constexpr int kBundleKind = 1;
constexpr int kImageKind = 2;

// The folder of the test binary, where the build puts the test modules.
fs::path testFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::u16string utf16(const std::string& ascii)
{
    // Widens byte by byte, which is right for ASCII only, so the tests need build and temporary
    // paths without other characters.
    return std::u16string(ascii.begin(), ascii.end());
}

int kindOf(const FDynLibrary& library)
{
    auto function = reinterpret_cast<ModuleKind>(library.getProcAddress("qmTestModuleKind"));
    return function ? function() : 0;
}

TEST(FDynLibrary, ModulePathIsTheAbsolutePathOfTheExecutable)
{
    String path;
    ASSERT_TRUE(FDynLibrary::getModulePath(path));
    String expected;
    expected.fromUTF8(fs::read_symlink("/proc/self/exe").c_str());
    EXPECT_EQ(0, path.compare(expected));
}

TEST(FDynLibrary, LoadsARelativeNameAsABundleBesideThisModule)
{
    FDynLibrary library(u"qmtestbundle", true);
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(kBundleKind, kindOf(library));
    EXPECT_EQ(nullptr, library.getProcAddress("qmTestModuleHidden"));
    EXPECT_EQ(nullptr, library.getProcAddress("_qmTestModuleKind"));
    // The name given here is that of the other module, so the bundle's number on the next line
    // shows that init left the first load in place.
    EXPECT_TRUE(library.init(u"qmtestimage", true)); // loaded already: nothing new
    EXPECT_EQ(kBundleKind, kindOf(library));
    EXPECT_TRUE(library.unload());
    EXPECT_EQ(nullptr, library.getProcAddress("qmTestModuleKind"));
    EXPECT_FALSE(library.unload());
}

TEST(FDynLibrary, LoadsARelativeNameWithoutBundleAsAnImage)
{
    FDynLibrary library(u"qmtestimage", true);
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(kImageKind, kindOf(library));
}

TEST(FDynLibrary, LoadsAbsolutePathsWithoutAddingExtensions)
{
    // The path names the bundle's folder, not the code file inside it.
    const std::string bundle = (testFolder() / "qmtestbundle.bundle").string();
    const std::string image = (testFolder() / "qmtestimage.so").string();
    FDynLibrary asBundle(utf16(bundle).c_str(), false);
    EXPECT_EQ(kBundleKind, kindOf(asBundle));
    FDynLibrary asImage(utf16(image).c_str(), false);
    EXPECT_EQ(kImageKind, kindOf(asImage));
}

TEST(FDynLibrary, UnloadingOneHolderOfABundleKeepsItForTheOther)
{
    // Two objects hold one module. The loader counts loads, so giving up the first must leave the
    // second's function callable.
    FDynLibrary first(u"qmtestbundle", true);
    FDynLibrary second(u"qmtestbundle", true);
    ASSERT_TRUE(first.isLoaded());
    EXPECT_TRUE(first.unload());
    EXPECT_EQ(kBundleKind, kindOf(second));
}

TEST(FDynLibrary, FailuresLeaveTheObjectUnloadedAndReusable)
{
    FDynLibrary never;
    EXPECT_FALSE(never.isLoaded());
    EXPECT_FALSE(never.unload());
    EXPECT_EQ(nullptr, never.getProcAddress("qmTestModuleKind"));

    // A failed constructor and a failed init are followed by a good init on the same object.
    FDynLibrary library(u"no such module", true);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_FALSE(library.init(u"/nonexistent/qmtestimage.so", false));
    EXPECT_TRUE(library.init(u"qmtestimage", true));
    EXPECT_EQ(kImageKind, kindOf(library));
    EXPECT_STREQ("FDynLibrary", library.isA());
    EXPECT_TRUE(library.isTypeOf("FObject"));
}

TEST(FDynLibrary, HandsOutTheLoaderHandleAndCanLeaveTheCodeMapped)
{
    const std::string code = (testFolder() / "qmtestbundle.bundle/Contents/Linux/qmtestbundle.so").string();
    auto mapped = [&code]
    {
        // RTLD_NOLOAD answers only for code that is already mapped, but it still adds a load.
        // Closing at once keeps the count unchanged, so the returned handle serves for comparison
        // and holds nothing.
        void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle;
    };
    // The trailing slash must not hide the bundle's name; a path that is no bundle comes back
    // unchanged.
    EXPECT_EQ(code, FDynLibrary::codeFileOf((testFolder() / "qmtestbundle.bundle/").string()));
    EXPECT_EQ("/x/plain.so", FDynLibrary::codeFileOf("/x/plain.so"));

    FDynLibrary library(u"qmtestbundle", true);
    ASSERT_TRUE(library.isLoaded());
    EXPECT_TRUE(library.getLoadError().empty());
    void* handle = mapped();
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(handle, library.getHandle());

    EXPECT_TRUE(library.detach());
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(nullptr, library.getHandle());
    EXPECT_FALSE(library.detach());
    EXPECT_EQ(handle, mapped()); // still there: detach gave up no load
    // The object no longer owns this load, so the test must close it. The count then falls to
    // zero, provided no earlier test still holds the bundle.
    dlclose(handle);             // the load detach left behind
    EXPECT_EQ(nullptr, mapped());
}

TEST(FDynLibrary, KeepsTheLoaderErrorOfAFailedLoad)
{
    // The process id keeps test runs at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("qm-dynlib-broken-" + std::to_string(getpid()));
    fs::create_directories(folder / "Broken.bundle/Contents/Linux");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(folder / "Broken.bundle/Contents/Linux/Broken.so") << "not code";

    FDynLibrary broken(utf16((folder / "Broken.bundle").string()).c_str(), false);
    const std::string error = broken.getLoadError();
    fs::remove_all(folder);
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_NE(std::string::npos, error.find("Broken.so")) << error;

    FDynLibrary missing(u"/nonexistent/qmmissing.so", false);
    EXPECT_NE(std::string::npos, missing.getLoadError().find("qmmissing.so")) << missing.getLoadError();
    EXPECT_TRUE(missing.init(u"qmtestimage", true));
    EXPECT_TRUE(missing.getLoadError().empty());
}

// A module that lies only in the working directory is never loaded from there.
TEST(FDynLibrary, DoesNotLoadFromTheWorkingDirectory)
{
    const fs::path folder = fs::temp_directory_path() / ("qm-dynlib-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The new name does not exist beside the test binary, so a successful load could only come
    // from the working directory.
    fs::copy_file(testFolder() / "qmtestimage.so", folder / "qmcwdonly.so",
                  fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    FDynLibrary library(u"qmcwdonly", true);
    // The results are kept and checked after the cleanup, because the working directory belongs to
    // the whole process.
    const bool loadedFromWorkingDirectory = library.isLoaded();
    FDynLibrary dotted(u"./qmcwdonly.so", false);
    const bool loadedDotted = dotted.isLoaded();

    fs::current_path(previous);
    fs::remove_all(folder);
    EXPECT_FALSE(loadedFromWorkingDirectory);
    EXPECT_FALSE(loadedDotted);
}

} // namespace
} // namespace Quelmarsh
