#pragma once

#include "base/fstreamer.h"
#include "framework/streams/fstream.h"

#include <memory>

namespace Quelmarsh
{

// A framework stream over a plug-in byte stream, through a streamer of its own
// (little-endian unless told otherwise). It holds a reference on the plug-in stream
// while it lives; a clone gets a streamer of its own over the same stream. Without a
// stream every operation answers 0.
class FIBStream : public FStream
{
public:
    QM_DECLARE_CLASS(FIBStream, FStream)

    explicit FIBStream(IBStream* stream, int16 byteOrder = FStreamer::kLittleEndian);
    ~FIBStream() override;

    FIBStream* clone() const override;
    bool rewind() override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;

private:
    FIBStream(const FIBStream& other);

    std::unique_ptr<IBStreamer> streamer;
};

} // namespace Quelmarsh
