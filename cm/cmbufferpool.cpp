/*
 * Lends out spare memory blocks kept in an array that normally owns nothing: the reference to a
 * pooled buffer travels with it, in through append and out through takeFitting, both under the
 * lock. Only trim and the destructor switch the array to owning, so that removal releases the
 * buffers.
 */
#include "cm/cmbufferpool.h"

#include "cm/cmbuffer.h"

namespace Quelmarsh
{

CmBufferPool::CmBufferPool() : lock("FLock") {}

CmBufferPool::~CmBufferPool()
{
    buffers.setOwnership(CmContainer::kOwned);
    buffers.removeAll();
}

CmBufferPool& CmBufferPool::global()
{
    static CmBufferPool pool;
    return pool;
}

CmBuffer* CmBufferPool::takeFitting(uint32 size)
{
    Base::Thread::FGuard guard(lock);
    for (int32 i = 0; i < buffers.getCount(); ++i)
    {
        auto* pooled = static_cast<CmBuffer*>(buffers.at(i));
        // First fit, not best fit: with 64, 256 and 128 pooled, a request for 100 takes the 256.
        if (pooled->getSize() < size) continue;
        buffers.removeAt(i); // not owned: the reference passes to the caller
        return pooled;
    }
    return nullptr;
}

void CmBufferPool::append(CmBuffer* buffer)
{
    Base::Thread::FGuard guard(lock);
    if (!buffers.add(buffer)) buffer->release();
}

void CmBufferPool::get(Buffer& buffer, uint32 size)
{
    if (size == 0) return;
    if (buffer.getSize() == 0)
    {
        if (CmBuffer* pooled = takeFitting(size))
        {
            // The memory changes hands and the emptied shell is released; the buffer may end up
            // larger than size.
            buffer.take(*pooled);
            pooled->release();
            return;
        }
    }
    buffer.setSize(size);
}

void CmBufferPool::put(Buffer& buffer)
{
    if (buffer.getSize() == 0) return;
    auto* pooled = new CmBuffer;
    pooled->take(buffer);
    append(pooled);
}

CmBuffer* CmBufferPool::getBuffer(uint32 size)
{
    if (size != 0)
        if (CmBuffer* pooled = takeFitting(size)) return pooled;
    return new CmBuffer(size);
}

void CmBufferPool::putBuffer(CmBuffer* buffer)
{
    if (!buffer) return;
    if (buffer->getSize() == 0)
        buffer->release();
    else
        append(buffer);
}

void CmBufferPool::trim(int32 count)
{
    if (count < 0) return;
    Base::Thread::FGuard guard(lock);
    // The flag is switched inside the lock, so takeFitting cannot remove a buffer while removal
    // would also release it.
    buffers.setOwnership(CmContainer::kOwned);
    while (buffers.getCount() > count)
        buffers.removeAt(buffers.getCount() - 1);
    buffers.setOwnership(CmContainer::kNotOwned);
}

int32 CmBufferPool::count() const
{
    Base::Thread::FGuard guard(lock);
    return buffers.getCount();
}

} // namespace Quelmarsh
