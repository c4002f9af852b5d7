#pragma once

#include "core/path.h"
#include "system/fs/fserror.h"
#include "system/fs/istream.h"

#include <memory>

namespace Quelmarsh::FS
{

// Opens a native file: a FileHandle, or a BufferedFileHandle over one when buffering
// is asked for (append modes stay unbuffered: their writes go to the end whatever
// the position, which block buffering cannot follow). A path that cannot be opened
// or a mode outside the open-mode table: {1, generic, "unable to open file"}.
Result<std::shared_ptr<IStream>> openFile(const Core::Path& path, int32 mode, bool buffered);

// The block size of a buffered stream: eight platform blocks, at most 16384 bytes;
// 8192 when the platform gives no block size.
uint64 bufferedBlockSize(int64 preferredBlockSize);

} // namespace Quelmarsh::FS
