/*
 * Wraps the dynamic loader for opening code files, finding symbols and tracing an address back to
 * its file. Failed loads are explained by lastCodeError, which should be called before any other
 * loader call.
 */
#include "base/platform/dynlibloader.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Platform
{

void* openCodeFile(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string lastCodeError()
{
    // dlerror clears the error it reports, so a second call answers an empty text.
    const char* text = dlerror();
    return text ? std::string(text) : std::string();
}

void closeCodeFile(void* handle)
{
    if (handle) dlclose(handle);
}

void* findCodeSymbol(void* handle, const char8* name)
{
    return handle && name ? dlsym(handle, name) : nullptr;
}

bool pathOfCodeAt(const void* address, std::string& path)
{
    Dl_info info{};
    link_map* map = nullptr;
    // The link map is needed because its empty name tells the executable apart from loaded
    // modules.
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return false;
    char resolved[PATH_MAX];
    if (map->l_name[0] == '\0')
    {
        // The executable: the loader knows it only by argv[0].
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length <= 0) return false;
        path.assign(resolved, static_cast<size_t>(length));
        return true;
    }
    if (map->l_name[0] == '/')
    {
        path = map->l_name;
        return true;
    }
    // A relative name is resolved against the current directory, so this fails if the file cannot
    // be found from there.
    if (!realpath(map->l_name, resolved)) return false;
    path = resolved;
    return true;
}

bool isDirectory(const std::string& path)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace Quelmarsh::Platform
