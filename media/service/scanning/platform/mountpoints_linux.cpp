/*
 * Detects a mount by comparing device numbers; lstat() judges a symbolic link by the link itself,
 * not by its target.
 */
#include "media/service/scanning/platform/mountpoints.h"

#include <sys/stat.h>

namespace Quelmarsh::QmMedia::MediaService
{

bool isOtherFileSystemBelowRoot(const std::string& folder)
{
    struct stat root = {};
    struct stat entry = {};
    if (folder.empty() || ::stat("/", &root) != 0 || ::lstat(folder.c_str(), &entry) != 0) return false;
    return entry.st_dev != root.st_dev;
}

} // namespace Quelmarsh::QmMedia::MediaService
