#include "framework/services/flockfreequeue.h"

namespace Quelmarsh
{

FLockFreeQueue::FLockFreeQueue(int32 capacity, DrainCallback drainCallback)
    : CmTLockFreeQueue<void*>(capacity), drainCallback(drainCallback)
{
}

FLockFreeQueue::~FLockFreeQueue()
{
    // A null pointer stops one drain; drain again until nothing is left, so no
    // pointer behind it is lost.
    while (!isEmpty())
        drain();
}

void FLockFreeQueue::drain()
{
    int32 end = getWriteIndex();
    for (int32 at = getReadIndex(); at != end; end = getWriteIndex())
    {
        void* pointer = slotAt(at);
        at = after(at);
        setReadIndex(at);
        if (!pointer) return;
        if (drainCallback) drainCallback(pointer);
    }
}

} // namespace Quelmarsh
