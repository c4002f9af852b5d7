/*
 * Turns the loader's handle of a code file into a further hold on that file or into its bundle
 * folder, both by way of the file name in the handle's link map.
 */
#include "client/factory/platform/bundlereference.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace Quelmarsh::Platform
{

namespace
{

// The name the loader holds the code file under; empty for the program itself.
std::string codeFileOf(void* handle)
{
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return map->l_name;
}

} // namespace

void* retainBundle(void* bundle)
{
    const std::string file = codeFileOf(bundle);
    if (file.empty()) return nullptr;
    // RTLD_NOLOAD makes dlopen find the file only if it is already loaded, so this raises its
    // reference count and never brings in new code.
    return dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void releaseBundle(void* bundle)
{
    if (bundle) dlclose(bundle);
}

std::string bundlePathOf(void* bundle)
{
    const std::string file = codeFileOf(bundle);
    if (file.empty()) return {};
    std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
    // For /a/X.bundle/Contents/Linux/X.so the three parents are Linux, Contents and X.bundle.
    const std::filesystem::path folder = path.parent_path();
    const std::filesystem::path contents = folder.parent_path();
    const std::filesystem::path bundleFolder = contents.parent_path();
    if (folder.filename() == "Linux" && contents.filename() == "Contents" &&
        bundleFolder.extension() == ".bundle")
        return bundleFolder.string();
    return path.string();
}

} // namespace Quelmarsh::Platform
