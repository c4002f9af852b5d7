/*
 * Forwards the framework's stream calls to a streamer over the plug-in stream. The streamer exists
 * only if a stream was given, so testing it is the check for an empty object.
 */
#include "framework/streams/xml/fibstream.h"

namespace Quelmarsh
{

FIBStream::FIBStream(IBStream* stream, int16 byteOrder)
{
    setByteOrder(byteOrder);
    if (!stream) return;
    stream->addRef();
    streamer = std::make_unique<IBStreamer>(stream, byteOrder);
}

FIBStream::FIBStream(const FIBStream& other) : FStream(other)
{
    if (!other.streamer) return;
    IBStream* stream = other.streamer->getStream();
    // Both copies release the stream in their destructors, so the new one needs a reference of its
    // own.
    stream->addRef();
    streamer = std::make_unique<IBStreamer>(stream, other.streamer->getByteOrder());
}

FIBStream::~FIBStream()
{
    if (streamer) streamer->getStream()->release();
}

FIBStream* FIBStream::clone() const
{
    return new FIBStream(*this);
}

bool FIBStream::rewind()
{
    // Succeeds only if the seek really lands on 0; without a stream it fails.
    return streamer && streamer->seek(0, kSeekSet) == 0;
}

int64 FIBStream::readRaw(void* buffer, int32 size)
{
    return streamer ? streamer->readRaw(buffer, size) : 0;
}

int64 FIBStream::writeRaw(const void* buffer, int32 size)
{
    return streamer ? streamer->writeRaw(buffer, size) : 0;
}

int64 FIBStream::seek(int64 position, int32 mode)
{
    return streamer ? streamer->seek(position, mode) : 0;
}

int64 FIBStream::tell()
{
    return streamer ? streamer->tell() : 0;
}

} // namespace Quelmarsh
