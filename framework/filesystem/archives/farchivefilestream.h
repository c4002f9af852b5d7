#pragma once

#include "framework/streams/istreamproxy.h"

#include <mutex>

namespace Quelmarsh
{

// The stream through which a plug-in reads its archive file. It starts on a stream
// opened for reading and can be moved onto a stream of the same file opened for
// writing, at the same position, without the plug-in noticing: so the file is opened
// for writing only once a write is asked. Every operation is locked, so a move is safe
// while other threads read.
class FArchiveFileStream : public IStreamProxy
{
public:
    QM_DECLARE_CLASS(FArchiveFileStream, IStreamProxy)

    // Takes a reference on the stream (not null).
    explicit FArchiveFileStream(IBStream* readable) : IStreamProxy(readable) {}

    // Continues on the other stream (taking a reference) at the current position.
    void moveTo(IBStream* writable);
    bool isWritable() const;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;
    // One archive, one position: a copy would share neither.
    FArchiveFileStream* clone() const override { return nullptr; }

private:
    mutable std::recursive_mutex lock;
    bool writable = false;
};

} // namespace Quelmarsh
