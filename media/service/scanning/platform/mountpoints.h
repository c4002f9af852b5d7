#pragma once

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// Whether the folder (a native path directly below "/") is where another file system
// is mounted (/proc, /sys, volumes): a scan of "/" stays on the start-up volume.
bool isOtherFileSystemBelowRoot(const std::string& folder);

} // namespace Quelmarsh::QmMedia::MediaService
