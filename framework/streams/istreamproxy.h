#pragma once

#include "framework/streams/fstream.h"

namespace Quelmarsh
{

// An FStream over any IBStream (a host's, a plug-in's, the media layer's). The raw
// operations call the wrapped stream with the out values preset to -1, so a wrapped
// stream that fails without answering a count or position shows as -1. Interfaces
// the proxy does not have itself are asked of the wrapped stream: a proxy hands out
// the wrapped stream's ISizeableStream, for one. Holds a reference on the stream.
class IStreamProxy : public FStream
{
public:
    QM_DECLARE_CLASS(IStreamProxy, FStream)

    // The stream must not be null.
    explicit IStreamProxy(IBStream* stream);
    ~IStreamProxy() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;

    IStreamProxy* clone() const override;
    bool rewind() override { return seek(0, kSeekSet) == 0; }

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    // Modes other than 1 and 2 seek from the start.
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;

    IBStream* getStream() const { return stream; }

protected:
    IStreamProxy(const IStreamProxy& other);

    IBStream* stream;
};

} // namespace Quelmarsh
