/*
 * Builds marker file paths below the shared marker folder and tests whether they exist.
 */
#include "server/common/markerfiles.h"

#include "server/common/logfiles.h"

#include <sys/stat.h>

namespace Quelmarsh::Zentrome
{

std::string markerFile(const char8* name)
{
    const std::string folder = QmMedia::Logging::markerFolder();
    if (folder.empty()) return {};
    return folder + "/" + name;
}

bool markerFileExists(const char8* name)
{
    const std::string path = markerFile(name);
    struct stat info
    {
    };
    // stat follows links, so a link is judged by its target; whatever is not a folder counts as a
    // marker.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace Quelmarsh::Zentrome
