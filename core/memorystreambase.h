/*
 * Implements a byte stream over an exchangeable buffer, together with the handles its owner uses.
 * The stream keeps the position and the reference count and leaves the bytes to the buffer. The
 * adapters hold one reference and work on the same buffer directly, so a change of size by the
 * owner is seen by the next read, write or seek. Such changes do not move the position, which is
 * why reads and writes must cope with one beyond the end.
 */
#pragma once

#include "base/fatomic.h"
#include "core/memorystream.h"
#include "framework/streams/ibstream.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Quelmarsh::Core
{

// The byte stream over a buffer: reads, writes and seeks for code written against
// IBStream. One thread at a time; only the reference count is atomic.
template <class Buffer>
class MemoryStreamBase final : public IBStream
{
public:
    template <class... Args>
    explicit MemoryStreamBase(Args&&... args) : buffer(std::forward<Args>(args)...)
    {
    }
    MemoryStreamBase(const MemoryStreamBase&) = delete;
    MemoryStreamBase& operator=(const MemoryStreamBase&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (interfaceId == FUnknown::iid || interfaceId == IBStream::iid)
        {
            // The returned pointer carries its own reference, which the caller must release.
            addRef();
            *object = static_cast<IBStream*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(atomicAdd(refCount, 1)); }
    uint32 release() override
    {
        const int32 left = atomicAdd(refCount, -1);
        if (left == 0)
        {
            // Keeps a paired addRef and release during destruction from reaching zero again and
            // deleting twice: the count goes to -999 and back to -1000.
            refCount = -1000;
            delete this;
        }
        return uint32(left);
    }

    tresult read(void* destination, int32 count, int32* numRead = nullptr) override
    {
        if (count < 0) return refuse(numRead);
        const std::size_t size = buffer.size();
        // Tested first because the unsigned subtraction would wrap: with size 4 and position 6,
        // nothing is left.
        const std::size_t left = position < size ? size - position : 0;
        const std::size_t n = std::min(std::size_t(count), left);
        if (numRead) *numRead = int32(n);
        // A null destination copies nothing, yet the position still advances, which skips the
        // bytes.
        if (destination && n != 0) buffer.copyOut(position, destination, n);
        position += n;
        // A short read still succeeds: with 10 bytes and position 8, asking for 4 gives 2 and
        // kResultOk. The next read gives 0 and kResultFalse, as does a count of zero.
        return n == 0 ? kResultFalse : kResultOk;
    }

    // Bytes between the old end and the position become zero. When the buffer cannot
    // grow nothing changes and nothing counts as written.
    tresult write(const void* source, int32 count, int32* numWritten = nullptr) override
    {
        // Decided at compile time, so a read-only buffer needs neither resize nor copyIn.
        if constexpr (!Buffer::kWritable)
        {
            return refuse(numWritten, kResultFalse);
        }
        else
        {
            if (count < 0) return refuse(numWritten);
            const std::size_t end = position + std::size_t(count);
            // Growth comes before the copy and the move of the position, so a failure leaves both
            // undone. Writing 3 bytes at position 2 of 10 overwrites in place and keeps the size
            // at 10.
            if (end > buffer.size() && !buffer.resize(end)) return refuse(numWritten, kResultFalse);
            // A null source copies nothing, but the size and position still change as for a real
            // write.
            if (source && count != 0) buffer.copyIn(position, source, std::size_t(count));
            position = end;
            if (numWritten) *numWritten = count;
            return kResultOk;
        }
    }

    tresult seek(int64 offset, int32 mode, int64* result = nullptr) override
    {
        int64 base = 0;
        switch (mode)
        {
        case kSeekSet:
            break;
        case kSeekCur:
            base = int64(position);
            break;
        case kSeekEnd:
            base = int64(buffer.size());
            break;
        default:
            return kInvalidArgument;
        }
        int64 target = 0;
        // The end itself is a valid target, anything beyond it is not: with 10 bytes, kSeekEnd
        // with -3 gives 7, and with 1 it is refused. A refused seek leaves the position and the
        // result untouched.
        if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
            std::size_t(target) > buffer.size())
            return kInvalidArgument;
        position = std::size_t(target);
        if (result) *result = target;
        return kResultOk;
    }

    tresult tell(int64* where) override
    {
        if (!where) return kInvalidArgument;
        *where = int64(position);
        return kResultOk;
    }

    Buffer& storage() { return buffer; }
    const Buffer& storage() const { return buffer; }
    std::size_t tellPosition() const { return position; }
    // Unlike seek, this does not compare the position with the size.
    void setPosition(std::size_t at) { position = at; }

private:
    // Private, so the stream can only live on the heap and end through release.
    ~MemoryStreamBase() = default;

    static tresult refuse(int32* count, tresult result = kInvalidArgument)
    {
        if (count) *count = 0;
        return result;
    }

    int32 refCount = 1;
    Buffer buffer;
    // May lie beyond the size after clear, take or a shrinking resize.
    std::size_t position = 0;
};

// The owner's read-only side; holds the creation reference of its stream.
template <class Buffer, class Interface = IMemoryStreamView>
class InputAdapter : public Interface
{
public:
    explicit InputAdapter(MemoryStreamBase<Buffer>* adopted) : base(adopted) {}
    InputAdapter(const InputAdapter&) = delete;
    InputAdapter& operator=(const InputAdapter&) = delete;
    // Gives up only the adapter's reference; a client holding its own keeps the stream alive.
    ~InputAdapter() override { base->release(); }

    IBStream* stream() override { return base; }
    std::size_t size() const override { return base->storage().size(); }
    std::size_t capacity() const override { return base->storage().capacity(); }
    std::string toText() const override
    {
        const Buffer& buffer = base->storage();
        // Filling with 0x02 sets the opening mark, and the content then overwrites the middle.
        // Bytes 41 00 42 become 02 41 10 42 03, and empty content becomes 02 03.
        std::string text(buffer.size() + 2, '\x02');
        buffer.copyOut(0, text.data() + 1, buffer.size());
        std::replace(text.begin() + 1, text.end() - 1, '\0', '\x10');
        text.back() = '\x03';
        return text;
    }
    void rewind() override { base->setPosition(0); }

    MemoryStreamBase<Buffer>& streamBase() const { return *base; }

protected:
    MemoryStreamBase<Buffer>* base;
};

// The owner's side of a writable stream.
template <class Buffer>
class Adapter final : public InputAdapter<Buffer, IMemoryStream>
{
public:
    using InputAdapter<Buffer, IMemoryStream>::InputAdapter;

    void reset() override
    {
        this->base->storage().clear();
        this->base->setPosition(0);
    }
    // The position stays where it was: after taking 8 bytes with the position at 8, the next write
    // puts 8 zero bytes in front of its data unless the stream is rewound first.
    Memory::Block take() override { return this->base->storage().take(); }
    void clear() override { this->base->storage().clear(); }
    void reserve(std::size_t bytes) override { this->base->storage().reserve(bytes); }
    bool resize(std::size_t bytes) override { return this->base->storage().resize(bytes); }
    void shrinkToFit() override { this->base->storage().shrinkToFit(); }
};

} // namespace Quelmarsh::Core
