/*
 * Forwards the raw FStream operations to the wrapped IBStream and returns the out values it fills
 * in, so its result codes are not looked at.
 */
#include "framework/streams/istreamproxy.h"

namespace Quelmarsh
{

IStreamProxy::IStreamProxy(IBStream* stream) : stream(stream)
{
    stream->addRef();
}

IStreamProxy::IStreamProxy(const IStreamProxy& other) : FStream(other), stream(other.stream)
{
    // A clone shares the wrapped stream and therefore its position. The reference taken here pairs
    // with the release in the destructor.
    stream->addRef();
}

IStreamProxy::~IStreamProxy()
{
    stream->release();
}

tresult IStreamProxy::queryInterface(const FUID& interfaceId, void** object)
{
    // The proxy's own interfaces win, so a caller asking for one of them does not bypass the
    // proxy.
    if (FStream::queryInterface(interfaceId, object) == kResultOk) return kResultOk;
    return stream->queryInterface(interfaceId, object);
}

IStreamProxy* IStreamProxy::clone() const
{
    return new IStreamProxy(*this);
}

int64 IStreamProxy::readRaw(void* buffer, int32 size)
{
    int32 count = -1;
    stream->read(buffer, size, &count);
    return count;
}

int64 IStreamProxy::writeRaw(const void* buffer, int32 size)
{
    int32 count = -1;
    stream->write(buffer, size, &count);
    return count;
}

int64 IStreamProxy::seek(int64 position, int32 mode)
{
    if (mode != kSeekEnd && mode != kSeekCur) mode = kSeekSet;
    int64 reached = -1;
    stream->seek(position, mode, &reached);
    return reached;
}

int64 IStreamProxy::tell()
{
    int64 position = -1;
    stream->tell(&position);
    return position;
}

} // namespace Quelmarsh
