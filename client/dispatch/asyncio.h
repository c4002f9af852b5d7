#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/uniquefunction.h"

#include <sys/vfs.h>

namespace Quelmarsh::Dispatcher::AsyncIO
{

namespace Channel
{

// Kinds of channel: 0 is refused, 1 a file on a volume (served by a disk-IO
// thread), any other value a pipe or socket watched by the run loop.
constexpr uint8 kKindFile = 1;

// Access: 1 refuses writes, 2 refuses reads, any other value allows both.
constexpr uint8 kAccessReadOnly = 1;
constexpr uint8 kAccessWriteOnly = 2;

// The volume a file channel lies on: the file-system record and the mount point
// of the device that holds the file. All zero and empty for streams and when the
// volume could not be read; the mount path picks the disk-IO thread.
struct Volume
{
    struct statfs info = {};
    Core::String mountPath;
};

// What a channel is opened on: the caller's descriptor, its kind and its access.
struct Description
{
    int32 descriptor = -1;
    uint8 kind = 0;
    uint8 access = 0;
};

// One open channel. The run loop owns it; callers hold a plain pointer until they
// close it. The descriptor stays the caller's: it is never closed here.
struct Data
{
    int32 descriptor = -1;
    uint8 kind = 0;
    uint8 access = 0;
    Volume volume;
};

} // namespace Channel

// One read or write. The buffer stays valid until the response arrives.
struct Request
{
    Channel::Data* channel = nullptr;
    void* buffer = nullptr;
    uint64 size = 0;
};

// Outcome of a request.
constexpr uint8 kStatusFailed = 0;
constexpr uint8 kStatusDone = 1;
constexpr uint8 kStatusEndOfStream = 2; // the peer closed, or a file read met the end

// A read or write may move fewer bytes than asked; transferred says how many.
struct Response
{
    Channel::Data* channel = nullptr;
    void* buffer = nullptr;
    uint64 size = 0;
    uint64 transferred = 0;
    uint8 status = kStatusFailed;
};

struct ReadResponse : Response
{
};

struct WriteResponse : Response
{
};

// Called once per accepted request, on the run loop's thread for streams and on
// a disk-IO thread for files.
using ReadCallback = Core::UniqueFunction<void(const ReadResponse&)>;
using WriteCallback = Core::UniqueFunction<void(const WriteResponse&)>;

} // namespace Quelmarsh::Dispatcher::AsyncIO
