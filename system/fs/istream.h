#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::FS
{

// An open file. Failures show in the results (-1, a short count, false); one stream
// is used by one thread at a time.
class IStream
{
public:
    virtual ~IStream() = default;

    // The next byte as 0 to 255, or -1 at the end or on failure.
    virtual int32 getc() = 0;
    // Pushes one byte back; false when it was not taken.
    virtual bool ungetc(int32 byte) = 0;
    virtual uint64 read(void* destination, uint64 count) = 0;
    virtual bool putc(int32 byte) = 0;
    virtual uint64 write(const void* source, uint64 count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int64 offset, int32 origin) = 0;
    virtual bool seek(int64 position) = 0;
    // -1 on failure.
    virtual int64 tell() = 0;
    // The open mode given at open.
    virtual int32 mode() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool isEof() const = 0;
    // Open and no error recorded.
    virtual bool isGood() const = 0;
    // 0 on success, -1 on failure.
    virtual int32 flush() = 0;
    // False when bytes could not be written or the file not be closed.
    virtual bool close() = 0;
};

} // namespace Quelmarsh::FS
