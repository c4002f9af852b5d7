#pragma once

#include "base/funknownimpl.h"
#include "core/structures/lists.h"
#include "framework/streams/ibstream.h"

namespace Quelmarsh::MediaIO
{

// The byte stream over a caller's byte vector through which filters, media lists and
// the other binary forms are written into and read from the vectors that remote calls
// carry. The vector is neither copied nor cleared and must outlive the stream; writes
// start at the position and grow the vector exactly as far as they reach. One thread
// at a time; only the reference count is atomic.
class BinaryStorageStream : public FUnknownImpl::ImplementsImpl<IBStream>
{
public:
    // A new stream at position 0; the caller holds the one reference.
    static IBStream* create(Structures::Int8List& bytes);

    // Reading at the end moves nothing and still succeeds; a negative count is refused.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override;
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override;
    // Positions run from 0 to the size; a target outside that range is refused and
    // keeps the position.
    tresult seek(int64 offset, int32 mode, int64* result = nullptr) override;
    tresult tell(int64* position) override;

private:
    explicit BinaryStorageStream(Structures::Int8List& bytes) : bytes(bytes) {}
    ~BinaryStorageStream() override = default;

    Structures::Int8List& bytes;
    int64 position = 0;
};

} // namespace Quelmarsh::MediaIO
