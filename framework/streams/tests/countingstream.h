#pragma once

#include "framework/streams/tests/bytevectorstream.h"

#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

// A byte-vector stream that keeps the size of every read and counts seeks, writes and
// flushes, to show which operations of a stream on top of it reach it.
class CountingStream : public ByteVectorStream
{
public:
    explicit CountingStream(const std::string& content) : ByteVectorStream({content.begin(), content.end()})
    {
    }

    int64 readRaw(void* buffer, int32 size) override
    {
        reads.push_back(size);
        readTargets.push_back(buffer);
        return ByteVectorStream::readRaw(buffer, size);
    }
    int64 writeRaw(const void* buffer, int32 size) override
    {
        ++writes;
        return ByteVectorStream::writeRaw(buffer, size);
    }
    int64 seek(int64 to, int32 mode) override
    {
        ++seeks;
        return ByteVectorStream::seek(to, mode);
    }
    void flush() override { ++flushes; }
    using FStream::seek;

    std::string content() const { return {bytes.begin(), bytes.end()}; }

    std::vector<int32> reads;
    std::vector<const void*> readTargets;
    int32 writes = 0;
    int32 seeks = 0;
    int32 flushes = 0;
};

} // namespace Quelmarsh::Testing
