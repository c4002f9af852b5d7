/*
 * Puts the stream interface on top of one C stdio stream. The constructor turns the open mode into
 * an fopen mode, and the other methods forward to the stream. A null file stands for a failed open
 * as well as a closed handle; reads, writes and seeks then answer -1, 0 or false.
 */
#include "system/fs/filehandle.h"

#include "system/fs/fstypes.h"
#include "system/platform/fs_posix.h"

#include <sys/types.h>

namespace Quelmarsh::FS
{

namespace
{

constexpr std::size_t kStdioBufferSize = 16384;

// The stdio mode of an open mode; null for a mode that opens nothing.
const char* stdioMode(int32 mode)
{
    // The whole mode must match, so kRead | kAppend opens nothing. kWrite truncates even without
    // kTruncate, while kRead | kWrite needs an existing file.
    switch (mode)
    {
    case kRead:
        return "rb";
    case kRead | kWrite:
        return "r+b";
    case kRead | kWrite | kTruncate:
        return "w+b";
    case kRead | kWrite | kAppend:
        return "a+b";
    case kWrite:
        return "wb";
    case kWrite | kTruncate:
        return "wb";
    case kWrite | kAppend:
        return "ab";
    default:
        return nullptr;
    }
}

} // namespace

FileHandle::FileHandle(const Core::String& path, int32 mode) : openMode(mode)
{
    const char* text = stdioMode(mode);
    if (!text) return;
    file = std::fopen(path.c_str(), text);
    // setvbuf has to come before any other operation on the stream.
    if (file && !std::ferror(file)) std::setvbuf(file, nullptr, _IOFBF, kStdioBufferSize);
}

FileHandle::~FileHandle()
{
    close();
}

int64 FileHandle::preferredBlockSize() const
{
    return Platform::preferredBlockSize(file);
}

int32 FileHandle::getc()
{
    return file ? std::fgetc(file) : -1;
}

bool FileHandle::ungetc(int32 byte)
{
    return file && byte != EOF && std::ungetc(byte, file) == byte;
}

uint64 FileHandle::read(void* destination, uint64 count)
{
    // With an element size of 1 the result counts bytes, also for a partial read.
    return file ? std::fread(destination, 1, count, file) : 0;
}

bool FileHandle::putc(int32 byte)
{
    return file && std::fputc(byte, file) != EOF;
}

uint64 FileHandle::write(const void* source, uint64 count)
{
    return file ? std::fwrite(source, 1, count, file) : 0;
}

bool FileHandle::seek(int64 offset, int32 origin)
{
    // On a stream open for both, C requires a seek or flush between a write and a following read.
    return file && ::fseeko(file, off_t(offset), origin) == 0;
}

bool FileHandle::seek(int64 position)
{
    return seek(position, SEEK_SET);
}

int64 FileHandle::tell()
{
    return file ? int64(::ftello(file)) : -1;
}

bool FileHandle::isEof() const
{
    // Set only once a read has run into the end, not on merely reaching it.
    return file && std::feof(file);
}

bool FileHandle::isGood() const
{
    return file && !std::ferror(file);
}

int32 FileHandle::flush()
{
    // Never fflush(nullptr): that would flush every stream of the process.
    return file && std::fflush(file) == 0 ? 0 : -1;
}

bool FileHandle::close()
{
    if (!file) return true;
    const bool closed = std::fclose(file) == 0;
    // fclose gives up the stream even when it fails, so the pointer is cleared either way, and the
    // destructor's close finds nothing to do.
    file = nullptr;
    return closed;
}

} // namespace Quelmarsh::FS
