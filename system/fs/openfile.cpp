/*
 * Opens a native file and puts a block buffer over it when asked, sizing the buffer from the
 * opened file.
 */
#include "system/fs/openfile.h"

#include "system/fs/bufferedfilehandle.h"
#include "system/fs/filehandle.h"
#include "system/fs/fstypes.h"

#include <algorithm>

namespace Quelmarsh::FS
{

uint64 bufferedBlockSize(int64 preferredBlockSize)
{
    if (preferredBlockSize <= 0) return 8192;
    // The cap comes before the multiplication, so it cannot overflow: 512 gives 4096, while 4096
    // is cut to 2048 and gives 16384.
    return uint64(std::min<int64>(preferredBlockSize, 16384 / 8) * 8);
}

Result<std::shared_ptr<IStream>> openFile(const Core::Path& path, int32 mode, bool buffered)
{
    auto file = std::make_shared<FileHandle>(path.text(), mode);
    if (!file->isGood()) return Error::generic("unable to open file");
    if (!buffered || (mode & kAppend) != 0) return std::shared_ptr<IStream>(file);
    const uint64 blockSize = bufferedBlockSize(file->preferredBlockSize());
    return std::shared_ptr<IStream>(std::make_shared<BufferedFileHandle>(std::move(file), blockSize));
}

} // namespace Quelmarsh::FS
