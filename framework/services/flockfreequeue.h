#pragma once

#include "framework/services/tringbuffer.h"

namespace Quelmarsh
{

// A ring for exactly one producer thread (push) and one consumer thread (pop,
// drain); it takes no lock.
template <class T>
class CmTLockFreeQueue : public TRingBuffer<T>
{
public:
    explicit CmTLockFreeQueue(int32 capacity) : TRingBuffer<T>(capacity) {}
};

// A queue of pointers that the consumer drains through a callback disposing of each.
class FLockFreeQueue : public CmTLockFreeQueue<void*>
{
public:
    using DrainCallback = void (*)(void* pointer);

    FLockFreeQueue(int32 capacity, DrainCallback drainCallback);
    // Drains the queue to its end, so every queued pointer reaches the callback once.
    ~FLockFreeQueue() override;

    // Consumer side: hands each queued pointer to the callback, also those pushed
    // meanwhile. A null pointer ends the drain at once; it is taken out, and the
    // pointers behind it stay queued.
    void drain();

private:
    DrainCallback drainCallback;
};

} // namespace Quelmarsh
