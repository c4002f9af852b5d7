/*
 * Keeps a stream's content in a vector, with one position that reads, writes and seeks share. The
 * fields are public, so a test can preset or inspect the bytes and can switch the limit, the size
 * interface and the validity at any time. Reads and writes clamp their count and return what they
 * moved, while a negative size returns -1.
 */
#pragma once

#include "framework/streams/fstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Quelmarsh::Testing
{

// An FStream over a byte vector. Seeks may go past the end (a later write fills
// the gap with zeros); a target before the start fails with -1. Writes beyond
// `limit` bytes are cut there, to show what callers do with a full stream. With
// `sizeable` it answers ISizeableStream.
class ByteVectorStream : public FStream, public ISizeableStream
{
public:
    QM_DECLARE_CLASS(ByteVectorStream, FStream)

    ByteVectorStream() = default;
    explicit ByteVectorStream(std::vector<uint8> bytes) : bytes(std::move(bytes)) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        // The flag is checked at each query, so with it off the request goes to FStream although
        // the class derives from the interface.
        if (sizeable && interfaceId == ISizeableStream::iid)
        {
            addRef();
            *object = static_cast<ISizeableStream*>(this);
            return kResultOk;
        }
        return FStream::queryInterface(interfaceId, object);
    }
    // Both bases are served by FStream's single count, so a reference taken through either pointer
    // can be released through the other.
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    ByteVectorStream* clone() const override
    {
        // The copy takes over bytes, limit and flags; only its position goes back to the start.
        auto* copy = new ByteVectorStream(*this);
        copy->position = 0;
        return copy;
    }
    bool rewind() override
    {
        position = 0;
        return true;
    }

    int64 readRaw(void* buffer, int32 size) override
    {
        if (size < 0) return -1;
        // A position past the end gives a negative remainder, which is raised to 0: with 5 bytes
        // and position 8 nothing is read and the position stays.
        int64 count = std::min<int64>(size, std::max<int64>(0, int64(bytes.size()) - position));
        if (count > 0) std::memcpy(buffer, bytes.data() + position, size_t(count));
        position += count;
        return count;
    }
    int64 writeRaw(const void* buffer, int32 size) override
    {
        if (size < 0) return -1;
        // The limit bounds the position, not the sum of all writes: with limit 10 and position 8,
        // a write of 5 bytes stores 2 and returns 2.
        int64 count = std::min<int64>(size, std::max<int64>(0, limit - position));
        if (count <= 0) return 0;
        if (position + count > int64(bytes.size())) bytes.resize(size_t(position + count));
        std::memcpy(bytes.data() + position, buffer, size_t(count));
        position += count;
        return count;
    }
    int64 seek(int64 to, int32 mode) override
    {
        // A mode other than the current or end one counts from the start. With 5 bytes, -2 from
        // the end lands on 3; a failed seek leaves the position alone.
        int64 base = mode == kSeekCur ? position : mode == kSeekEnd ? int64(bytes.size()) : 0;
        if (base + to < 0) return -1;
        return position = base + to;
    }
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

    tresult getStreamSize(int64& size) override
    {
        size = int64(bytes.size());
        return kResultOk;
    }
    tresult setStreamSize(int64 size) override
    {
        // The position is not moved, so after shrinking it may lie past the end, where reads
        // return 0.
        bytes.resize(size_t(size));
        return kResultOk;
    }

    bool isValid() const override { return valid; }

    std::vector<uint8> bytes;
    int64 position = 0;
    int64 limit = INT64_MAX;
    bool sizeable = false;
    bool valid = true;
};

} // namespace Quelmarsh::Testing
