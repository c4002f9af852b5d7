/*
 * Opens files for the native file system through a replaceable set of system calls. Both opening
 * functions turn the mode bits into access flags and a stream mode and share one helper, which
 * yields either the bare descriptor or a C stream that takes the descriptor over.
 */
#include "framework/filesystem/native/platform/nativefiles.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Quelmarsh::NativeFiles
{

namespace
{

class SystemCalls final : public INativeCalls
{
public:
    int open(const char* path, int flags, mode_t permissions) override
    {
        return ::open(path, flags, permissions);
    }

    void localTimeOfDay(int& hour, int& minute, int& second) override
    {
        std::time_t now = std::time(nullptr);
        std::tm local = {};
        localtime_r(&now, &local);
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
};

SystemCalls systemCalls;
// Not owned: whoever installs other calls keeps them alive until they are replaced again.
INativeCalls* installed = &systemCalls;

bool mayWrite(int32 mode)
{
    return (mode & (kOpenReadWrite | kOpenReadWriteToo)) != 0;
}

// The page cache cannot be switched off for a descriptor without O_DIRECT, which
// needs aligned buffers; dropping the cached pages is the nearest safe match.
void avoidCache(int descriptor)
{
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
}

// The stream mode must fit the access in flags, because fdopen can refuse a mode that the
// descriptor does not allow.
OpenedFile open(const char* path, int flags, int32 mode, const char* streamMode)
{
    OpenedFile opened;
    const mode_t permissions = (mode & kOpenOwnerOnly) ? 0600 : 0666;
    if (mode & kOpenNoFollow) flags |= O_NOFOLLOW;
    // Close-on-exec keeps the descriptor out of programs that the process starts.
    const int descriptor = nativeCalls().open(path, flags | O_CLOEXEC, permissions);
    if (descriptor < 0)
    {
        opened.error = errno;
        return opened;
    }
    if (mode & kOpenDescriptor)
    {
        avoidCache(descriptor);
        opened.descriptor = descriptor;
        return opened;
    }
    opened.file = ::fdopen(descriptor, streamMode);
    if (!opened.file)
    {
        // Saved before close, which may set errno itself.
        opened.error = errno;
        ::close(descriptor);
        return opened;
    }
    ::setvbuf(opened.file, nullptr, _IOFBF, kStreamBufferSize);
    return opened;
}

} // namespace

// Has a body so that replaced calls need not override it; those that don't still remove real
// files.
int INativeCalls::unlink(const char* path)
{
    return ::unlink(path);
}

INativeCalls& nativeCalls()
{
    return *installed;
}

INativeCalls* replaceNativeCalls(INativeCalls* calls)
{
    INativeCalls* previous = installed;
    // Null selects the system's calls, and passing back the answer of an earlier call restores
    // what was in use then.
    installed = calls ? calls : &systemCalls;
    return previous;
}

OpenedFile openForWriting(const char* path, int32 mode)
{
    const int access = mayWrite(mode) ? O_RDWR : O_WRONLY;
    OpenedFile opened = open(path, access | O_CREAT | O_TRUNC, mode, mayWrite(mode) ? "wb+" : "wb");
    // The block size is read in descriptor mode only; for a stream, or when the statistics fail,
    // it stays 0.
    struct statvfs volume = {};
    if (opened.descriptor >= 0 && ::fstatvfs(opened.descriptor, &volume) == 0)
        opened.blockSize = static_cast<int32>(volume.f_bsize);
    return opened;
}

OpenedFile openForReading(const char* path, int32 mode)
{
    return open(path, mayWrite(mode) ? O_RDWR : O_RDONLY, mode, mayWrite(mode) ? "rb+" : "rb");
}

int64 preallocate(int descriptor, int64 offset, int64 length)
{
    // The answer is the whole length or 0, not a part of it.
    return ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, offset, length) == 0 ? length : 0;
}

} // namespace Quelmarsh::NativeFiles
