#pragma once

#include "base/flock.h"
#include "cm/cmarray.h"

namespace Quelmarsh
{

class Buffer;
class CmBuffer;

// Spare buffer memory for reuse, so that short-lived streams need not allocate and
// free large blocks each time. Memory moves in and out by pointer, never by copy;
// a request takes the oldest pooled block that is big enough. Every operation may be
// called from any thread.
class CmBufferPool
{
public:
    CmBufferPool();
    ~CmBufferPool();
    CmBufferPool(const CmBufferPool&) = delete;
    CmBufferPool& operator=(const CmBufferPool&) = delete;

    // The process-wide pool, made on first use and emptied at exit.
    static CmBufferPool& global();

    // Gives the buffer at least size bytes: a buffer with memory is resized to
    // exactly size, one without takes a pooled block when one fits, else new
    // memory. Size 0 does nothing.
    void get(Buffer& buffer, uint32 size);
    // Moves the buffer's memory into the pool, leaving the buffer empty.
    void put(Buffer& buffer);
    // A buffer of at least size bytes, from the pool when one fits; the caller
    // owns the reference.
    CmBuffer* getBuffer(uint32 size);
    // Takes over the caller's reference.
    void putBuffer(CmBuffer* buffer);
    // Releases the most recently pooled buffers until at most count remain.
    void trim(int32 count);

    int32 count() const;

private:
    // Takes the oldest pooled buffer of at least size bytes out of the array, or null.
    CmBuffer* takeFitting(uint32 size);
    void append(CmBuffer* buffer);

    CmArray buffers;
    mutable Base::Thread::FLock lock;
};

} // namespace Quelmarsh
