#pragma once

#include "base/ftypes.h"

#include <atomic>
#include <memory>

namespace Quelmarsh
{

// A ring of capacity slots with one write index and one read index. One slot always
// stays free, so equal indices mean empty and the ring holds at most capacity - 1
// values. Only push moves the write index and only pop (or a drain) moves the read
// index; each index is stored with release order after its slot was filled or
// emptied and read with acquire order by the other side, so one producer thread and
// one consumer thread may use the ring together without a lock.
template <class T>
class TRingBuffer
{
public:
    explicit TRingBuffer(int32 capacity)
        : items(capacity > 0 ? std::make_unique<T[]>(std::size_t(capacity)) : nullptr),
          slots(capacity > 0 ? capacity : 0)
    {
    }
    virtual ~TRingBuffer() = default;
    TRingBuffer(const TRingBuffer&) = delete;
    TRingBuffer& operator=(const TRingBuffer&) = delete;

    // False, changing nothing, when the ring is full.
    bool push(const T& value)
    {
        const int32 at = writeIndex.load(std::memory_order_relaxed);
        const int32 following = after(at);
        if (slots == 0 || following == readIndex.load(std::memory_order_acquire)) return false;
        items[at] = value;
        writeIndex.store(following, std::memory_order_release);
        return true;
    }

    // The oldest value, or T() when the ring is empty.
    T pop()
    {
        if (isEmpty()) return T();
        const int32 at = readIndex.load(std::memory_order_relaxed);
        T value = items[at];
        readIndex.store(after(at), std::memory_order_release);
        return value;
    }

    // The oldest value without taking it; the caller checks isEmpty first.
    T peek() const { return items[readIndex.load(std::memory_order_relaxed)]; }

    bool isEmpty() const
    {
        return readIndex.load(std::memory_order_relaxed) == writeIndex.load(std::memory_order_acquire);
    }
    int32 capacity() const { return slots; }
    int32 getWriteIndex() const { return writeIndex.load(std::memory_order_acquire); }
    int32 getReadIndex() const { return readIndex.load(std::memory_order_acquire); }

protected:
    // The consumer's raw access, for draining: the slot at an index and the move of
    // the read index.
    T slotAt(int32 index) const { return items[index]; }
    void setReadIndex(int32 index) { readIndex.store(index, std::memory_order_release); }
    int32 after(int32 index) const { return index + 1 >= slots ? 0 : index + 1; }

private:
    std::unique_ptr<T[]> items;
    const int32 slots;
    std::atomic<int32> writeIndex{0};
    std::atomic<int32> readIndex{0};
};

} // namespace Quelmarsh
