#pragma once

#include "base/ftypes.h"

#include <cstdio>
#include <sys/types.h>

namespace Quelmarsh::NativeFiles
{

// The system calls of the native file system that tests must be able to steer.
class INativeCalls
{
public:
    virtual ~INativeCalls() = default;

    // A descriptor, or -1 with errno set.
    virtual int open(const char* path, int flags, mode_t permissions) = 0;
    // The local time of day now.
    virtual void localTimeOfDay(int& hour, int& minute, int& second) = 0;
    // 0, or -1 with errno set.
    virtual int unlink(const char* path);
};

// The calls in use: the system's unless a test replaced them.
INativeCalls& nativeCalls();
// Installs calls for tests (null brings the system's back) and answers the ones
// installed before.
INativeCalls* replaceNativeCalls(INativeCalls* calls);

// An opened file: a C stream in buffered mode, a descriptor in descriptor mode, or
// neither with the errno of the failure.
struct OpenedFile
{
    std::FILE* file = nullptr;
    int descriptor = -1;
    int32 blockSize = 0; // of the volume, for descriptors opened for writing
    int error = 0;
};

// The open-mode bits the file system reads.
enum OpenBits : int32
{
    kOpenUrl = 0x01,
    kOpenReadWrite = 0x02,
    kOpenReadWriteToo = 0x08,
    kOpenDescriptor = 0x20,
    // Files made 0600 and folders 0700: for the user's own data.
    kOpenOwnerOnly = 0x1000,
    // A symbolic link as the file's last name makes the opening fail.
    kOpenNoFollow = 0x2000,
};

// Creates or empties the file. Descriptor mode (kOpenDescriptor) opens a plain
// descriptor, read-write with kOpenReadWrite or kOpenReadWriteToo and write-only
// otherwise, tells the system not to keep its pages cached and reads the volume's
// block size; otherwise a C stream "wb" or "wb+" with a full 16384-byte buffer.
// Permissions 0666 (less the umask), 0600 with kOpenOwnerOnly.
OpenedFile openForWriting(const char* path, int32 mode);
// As openForWriting without creating: read-write or read-only, "rb+" or "rb".
OpenedFile openForReading(const char* path, int32 mode);

// Reserves length bytes from offset without changing the file's size; answers the
// bytes reserved, 0 when the system refuses.
int64 preallocate(int descriptor, int64 offset, int64 length);

// The size of the C library buffer of buffered mode.
constexpr int kStreamBufferSize = 16384;

} // namespace Quelmarsh::NativeFiles
