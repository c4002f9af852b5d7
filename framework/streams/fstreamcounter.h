#pragma once

#include "framework/streams/fstream.h"

namespace Quelmarsh
{

// A write-only stream that stores nothing and counts: tell is the position, getSize
// the highest position reached. Reads give 0. seek mode 2 counts the offset backwards
// from the end (10 is ten bytes before it); a position below 0 becomes 0, and an
// unknown mode answers -1 and changes nothing.
class FStreamCounter : public FStream
{
public:
    QM_DECLARE_CLASS(FStreamCounter, FStream)

    FStreamCounter() = default;

    FStreamCounter* clone() const override { return new FStreamCounter(*this); }
    bool rewind() override
    {
        position = size = 0;
        return true;
    }

    int64 readRaw(void*, int32) override { return 0; }
    int64 writeRaw(const void* source, int32 count) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

    int64 getSize() const { return size; }

private:
    FStreamCounter(const FStreamCounter& other) : FStream(other), size(other.size), position(other.position)
    {
    }

    int64 size = 0;
    int64 position = 0;
};

} // namespace Quelmarsh
