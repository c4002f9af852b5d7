#pragma once

#include "framework/streams/fstream.h"

namespace Quelmarsh
{

// A window onto a byte range of another stream, read and written like a stream of its
// own: positions count from the window's start, reads and writes stop at its end, and
// a size of -1 lets the window reach to the source's end. The source is borrowed: the
// creator keeps it alive while the window is used. Each window keeps its own position
// and moves the source there before every read or write, so windows may share a
// source, though not across threads. The mode is kept for the creator, not read.
class FStreamProxy : public FStream, public ISizeableStream
{
public:
    QM_DECLARE_CM_CLASS(FStreamProxy, FStream)

    static constexpr int64 kUnbounded = -1;

    // A window without source: every stream operation answers -1.
    FStreamProxy() = default;
    // Takes over the source's file type and byte order.
    FStreamProxy(FStream* source, int64 start, int64 size, int32 mode);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    // The same source, range, position and mode.
    FStreamProxy* clone() const override;
    bool rewind() override;
    void flush() override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    // Clamped to the window; -1 without source.
    int64 seek(int64 offset, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;

    // The window size (kUnbounded too); 4 without source.
    tresult getStreamSize(int64& size) override;
    // Not supported: 3.
    tresult setStreamSize(int64 size) override;

    FStream* getSource() const { return source; }
    int64 getStart() const { return start; }
    int64 getSize() const { return size; }
    int32 getMode() const { return mode; }

protected:
    FStreamProxy(const FStreamProxy& other) = default;

private:
    template <class Transfer>
    int64 transfer(int32 count, Transfer&& move);

    FStream* source = nullptr;
    int64 start = 0;
    int64 position = 0;
    int64 size = kUnbounded;
    int32 mode = 0;
};

} // namespace Quelmarsh
