#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "system/fs/fserror.h"
#include "system/fs/fstypes.h"

#include <cstdio>

namespace Quelmarsh::FS::Platform
{

// The POSIX calls of the native file system. Paths are UTF-8 texts; failures carry
// errno in the system category, with its description unless noted.

struct FileStatus
{
    FileType type = kNone;
    uint64 size = 0;
    int64 modifiedSeconds = 0; // since 1970, cut toward zero
};

// errno of the calling thread with its description.
Error lastError();

// The object itself (a symbolic link is not followed).
Result<FileStatus> linkStatus(const Core::String& path);
// Follows links; false when the object or a link's target is missing.
bool exists(const Core::String& path);
// Empty when the platform gives none.
Core::String currentDirectory();
// TMPDIR when set, else /tmp.
Core::String temporaryDirectory();
// The stored target text, not resolved.
Result<Core::String> readLink(const Core::String& path);
// Failures carry an empty message.
Result<> changeDirectory(const Core::String& path);
// Creates or empties the file; failures carry an empty message.
Result<> createEmptyFile(const Core::String& path);
Result<> makeDirectory(const Core::String& path);
// The folder and every missing parent; an existing folder is success.
Result<> makeDirectories(const Core::String& path);
Result<> makeHardLink(const Core::String& existing, const Core::String& link);
Result<> makeSymlink(const Core::String& target, const Core::String& link);
Result<> setModificationSeconds(const Core::String& path, int64 seconds);
// The preferred I/O block size of the open file, or 0 when it cannot be read.
int64 preferredBlockSize(std::FILE* file);

} // namespace Quelmarsh::FS::Platform
