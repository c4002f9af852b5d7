#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FPath;
class ProgressHook;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The byte size of a folder with everything below it, which a pack update scales its
// progress by. Replaceable, so that the scaling of sizes past 2 GB can be shown
// without such a folder.
using FolderSizeFunction = int64 (*)(FPath* folder);

// Through the installed function; the file system's count unless replaced.
int64 folderByteSize(FPath* folder);
// Installs the function (null: the file system's count again); answers the one
// installed before.
FolderSizeFunction replaceFolderSizeFunction(FolderSizeFunction function);

// Sets the progress up for that many bytes and starts it: the divisor that brings the
// bytes within 32 bits, an empty text, the range 0 to bytes / divisor, position 0.
void startByteProgress(ProgressHook& progress, int64 bytes);

} // namespace Quelmarsh::QmMedia
