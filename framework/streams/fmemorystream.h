#pragma once

#include "framework/streams/fstream.h"
#include "framework/streams/imemorystream.h"

namespace Quelmarsh
{

// A growable stream in one heap block, or a read-only view on a caller's block.
// The content is one contiguous block from getData; getSize is the highest end
// written or set. The block grows in steps of 4096 bytes and never shrinks while it
// grows; bytes that growth exposes (a write past the end, a larger setSize) read as
// zero. A view never frees or grows the caller's memory: asking it to grow sets the
// allocation error, after which every write answers 0 and isValid is false.
//
// The position may lie beyond the end or before the start: a read there gives 0 and
// puts the position at the end; a write beyond the end first extends the size to it.
// seek mode 2 goes back from the end by a negative offset, and a positive offset
// goes no further than the end.
class FMemoryStream : public FStream, public IMemoryStream, public ISizeableStream
{
public:
    QM_DECLARE_CM_CLASS(FMemoryStream, FStream)

    static constexpr int64 kGrowthStep = 4096;
    // What setStreamSize answers after the block could not be had.
    static constexpr tresult kAllocationFailed = 4;

    FMemoryStream() = default;
    // A view on the caller's block, which must outlive the stream.
    FMemoryStream(void* block, int64 length);
    static FMemoryStream* fromBuffer(void* block, int64 length) { return new FMemoryStream(block, length); }
    ~FMemoryStream() override;

    // Empties this stream and writes the other's content; the position ends at the end.
    FMemoryStream& operator=(const FMemoryStream& other);
    // Takes the other's block and state; the other is left empty, owning no block.
    FMemoryStream& operator=(FMemoryStream&& other) noexcept;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    // Its own copy of the content, positioned at its end.
    FMemoryStream* clone() const override;
    bool rewind() override
    {
        position = 0;
        return true;
    }
    bool isValid() const override { return !allocationError; }
    // Makes the size exactly position + count first, also when it was larger; from
    // another memory stream the bytes go over in one block. From a position before the
    // start, or one whose end would leave the range, it answers false and changes nothing.
    bool copyFrom(FStream& source, uint32 count) override;
    // All of the content in one write, from the first byte.
    bool copyTo(FStream& destination) override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

    tresult getStreamSize(int64& size) override;
    tresult setStreamSize(int64 size) override;

    // The size as a uint32, then the bytes.
    bool store(FArchive* archive) override;
    // A count of 0 keeps the content; a count above the bytes the archive still holds
    // is refused and the content stays as it was. The position ends at 0.
    bool restore(FArchive* archive) override;
    // The content under "Data", pointing at the stream's block: the stream must stay
    // alive and unchanged until the list has been written out.
    bool storeAttributes(FAttributes* attributes) override;
    // A copy of the block under "Data" (or the given key); an empty block empties the
    // stream. False when the block could not be had.
    bool restoreAttributes(FAttributes* attributes) override { return restoreAttributes(attributes, "Data"); }
    bool restoreAttributes(FAttributes* attributes, const char8* key);

    uint8* getData() const { return memory; }
    int64 getSize() const { return size; }
    int64 getCapacity() const { return capacity; }
    bool ownsMemory() const { return ownMemory; }

    // 0 or less frees the block; otherwise the size becomes s, growing the block when
    // needed. A view that must grow sets the allocation error and keeps its size.
    void setSize(int64 s);
    // Drops spare capacity; false for a view.
    bool truncate();
    bool truncateToPosition()
    {
        size = position;
        return truncate();
    }
    // Size and position 0; the block stays.
    void clear() { size = position = 0; }
    // Hands the block to the caller, who frees it with free, and leaves the stream
    // empty. A view hands out a copy of its content instead, never the caller's block.
    uint8* detachData();

private:
    FMemoryStream(const FMemoryStream& other);

    void freeBlock();
    // Makes s the size of content inside the capacity, clearing the bytes that appear.
    void extendTo(int64 s);
    bool writeAll(const uint8* bytes, int64 length);

    uint8* memory = nullptr;
    int64 capacity = 0;
    int64 size = 0;
    int64 position = 0;
    bool ownMemory = true;
    bool allocationError = false;
};

} // namespace Quelmarsh
