/*
 * Forwards reads, writes, seeks and tells to the current target under one lock, so that moveTo can
 * swap the target between two operations but not during one.
 */
#include "framework/filesystem/archives/farchivefilestream.h"

namespace Quelmarsh
{

void FArchiveFileStream::moveTo(IBStream* other)
{
    std::lock_guard guard(lock);
    const int64 position = IStreamProxy::tell();
    // Referenced before the old stream is released, so passing the stream already held cannot
    // destroy it.
    other->addRef();
    stream->release();
    stream = other;
    IStreamProxy::seek(position < 0 ? 0 : position, kSeekSet);
    writable = true;
}

bool FArchiveFileStream::isWritable() const
{
    std::lock_guard guard(lock);
    return writable;
}

int64 FArchiveFileStream::readRaw(void* buffer, int32 size)
{
    std::lock_guard guard(lock);
    return IStreamProxy::readRaw(buffer, size);
}

int64 FArchiveFileStream::writeRaw(const void* buffer, int32 size)
{
    std::lock_guard guard(lock);
    return IStreamProxy::writeRaw(buffer, size);
}

int64 FArchiveFileStream::seek(int64 position, int32 mode)
{
    std::lock_guard guard(lock);
    return IStreamProxy::seek(position, mode);
}

int64 FArchiveFileStream::tell()
{
    std::lock_guard guard(lock);
    return IStreamProxy::tell();
}

} // namespace Quelmarsh
