#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace Quelmarsh::Core
{

// Blocks from the C heap. Containers and buffers take the allocator as a template
// parameter so that tests can make an allocation fail.
struct StdMallocAllocator
{
    static void* allocate(std::size_t bytes) { return std::malloc(bytes); }
    static void deallocate(void* block) { std::free(block); }
};

namespace policy::buffer
{

// Doubling growth with a floor of four elements.
struct grow_obj_fast
{
    // The capacity in bytes for a buffer that holds `capacity` bytes and needs `needed`.
    static std::size_t grownCapacity(std::size_t capacity, std::size_t needed, std::size_t elementSize)
    {
        if (capacity >= needed) return capacity;
        if (needed < 4 * elementSize) return 4 * elementSize;
        const double doubled = double(capacity) + double(capacity);
        if (doubled >= double(std::numeric_limits<std::size_t>::max())) return needed;
        return std::max(needed, std::size_t(doubled));
    }
};

} // namespace policy::buffer
} // namespace Quelmarsh::Core

namespace Quelmarsh::Structures
{

// Array of plainly copyable elements in one C-heap block, moved and compared as raw
// bytes. Elements are never constructed or destroyed: new ones are zero bytes or a
// copy of a given value. Every growing operation reports an allocation failure and
// then leaves the vector as it was.
template <class T, class Allocator = Core::StdMallocAllocator>
class vector
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as raw bytes");

public:
    using Growth = Core::policy::buffer::grow_obj_fast;

    vector() = default;
    explicit vector(std::size_t count) { reserve(count); }
    vector(std::size_t count, const T& value) { resize(count, value); }
    vector(const vector& other) { assign(other); }
    vector(vector&& other) noexcept { takeFrom(other); }
    ~vector() { Allocator::deallocate(block); }

    vector& operator=(const vector& other)
    {
        if (this != &other) assign(other);
        return *this;
    }
    vector& operator=(vector&& other) noexcept
    {
        if (this != &other)
        {
            Allocator::deallocate(block);
            takeFrom(other);
        }
        return *this;
    }

    T* data() { return block; }
    const T* data() const { return block; }
    std::size_t count() const { return usedBytes / sizeof(T); }
    std::size_t capacityCount() const { return capacityBytes / sizeof(T); }
    std::size_t sizeInBytes() const { return usedBytes; }
    std::size_t capacityInBytes() const { return capacityBytes; }
    bool isEmpty() const { return usedBytes == 0; }

    T& operator[](std::size_t index) { return block[index]; }
    const T& operator[](std::size_t index) const { return block[index]; }
    T* begin() { return block; }
    T* end() { return block + count(); }
    const T* begin() const { return block; }
    const T* end() const { return block + count(); }
    T& back() { return block[count() - 1]; }

    bool pushBack(const T& value)
    {
        const T copy = value; // the value may live inside the block that growth frees
        if (!growTo(usedBytes + sizeof(T))) return false;
        std::memcpy(static_cast<void*>(block + count()), &copy, sizeof(T));
        usedBytes += sizeof(T);
        return true;
    }

    // Answers the new element's address, or null when growth failed.
    T* insert(std::size_t index, const T& value)
    {
        const std::size_t n = count();
        if (index > n) return nullptr;
        const T copy = value;
        if (!growTo(usedBytes + sizeof(T))) return nullptr;
        std::memmove(static_cast<void*>(block + index + 1), block + index, (n - index) * sizeof(T));
        std::memcpy(static_cast<void*>(block + index), &copy, sizeof(T));
        usedBytes += sizeof(T);
        return block + index;
    }
    T* insert(const T* position, const T& value) { return insert(std::size_t(position - block), value); }

    // Answers the address that now holds the element after the erased one.
    T* eraseAt(std::size_t index)
    {
        const std::size_t n = count();
        if (index >= n) return end();
        std::memmove(static_cast<void*>(block + index), block + index + 1, (n - index - 1) * sizeof(T));
        usedBytes -= sizeof(T);
        return block + index;
    }
    T* erase(const T* position) { return eraseAt(std::size_t(position - block)); }

    void eraseRange(const T* first, const T* last)
    {
        const std::size_t from = std::size_t(first - block);
        const std::size_t to = std::size_t(last - block);
        if (from >= to || to > count()) return;
        std::memmove(static_cast<void*>(block + from), block + to, (count() - to) * sizeof(T));
        usedBytes -= (to - from) * sizeof(T);
    }

    bool removeValue(const T& value)
    {
        for (std::size_t i = 0; i < count(); ++i)
        {
            if (std::memcmp(&block[i], &value, sizeof(T)) == 0)
            {
                eraseAt(i);
                return true;
            }
        }
        return false;
    }

    // The vector must not be empty.
    void popBack() { usedBytes -= sizeof(T); }

    void clear() { usedBytes = 0; }

    void freeStorage()
    {
        Allocator::deallocate(block);
        block = nullptr;
        usedBytes = 0;
        capacityBytes = 0;
    }

    // Grows to exactly `elements` when the capacity is smaller.
    bool reserve(std::size_t elements)
    {
        if (elements > maxCount()) return false;
        return elements * sizeof(T) <= capacityBytes || reallocate(elements * sizeof(T));
    }

    // New elements are zero bytes; shrinking keeps the block.
    bool resize(std::size_t elements)
    {
        const std::size_t old = count();
        if (!resizeStorage(elements)) return false;
        if (elements > old) std::memset(static_cast<void*>(block + old), 0, (elements - old) * sizeof(T));
        return true;
    }
    bool resize(std::size_t elements, const T& value)
    {
        const T copy = value;
        const std::size_t old = count();
        if (!resizeStorage(elements)) return false;
        for (std::size_t i = old; i < elements; ++i)
            std::memcpy(static_cast<void*>(block + i), &copy, sizeof(T));
        return true;
    }

    void reverse()
    {
        if (count() > 1) std::reverse(begin(), end());
    }

    bool equals(const vector& other) const
    {
        return usedBytes == other.usedBytes &&
               (usedBytes == 0 || std::memcmp(block, other.block, usedBytes) == 0);
    }

private:
    static constexpr std::size_t maxCount()
    {
        return std::numeric_limits<std::size_t>::max() / sizeof(T) / 2;
    }

    bool resizeStorage(std::size_t elements)
    {
        if (elements > maxCount() || !growTo(elements * sizeof(T))) return false;
        usedBytes = elements * sizeof(T);
        return true;
    }

    bool growTo(std::size_t neededBytes)
    {
        if (neededBytes <= capacityBytes) return true;
        return reallocate(Growth::grownCapacity(capacityBytes, neededBytes, sizeof(T)));
    }

    // Never in place: a new block, the used bytes copied, the old block freed.
    bool reallocate(std::size_t bytes)
    {
        auto* fresh = static_cast<T*>(Allocator::allocate(bytes));
        if (!fresh) return false;
        if (usedBytes != 0) std::memcpy(static_cast<void*>(fresh), block, usedBytes);
        Allocator::deallocate(block);
        block = fresh;
        capacityBytes = bytes;
        return true;
    }

    // Copying keeps a block that is large enough; a failed growth leaves the copy empty.
    void assign(const vector& other)
    {
        usedBytes = 0;
        if (!growTo(other.usedBytes)) return;
        if (other.usedBytes != 0) std::memcpy(static_cast<void*>(block), other.block, other.usedBytes);
        usedBytes = other.usedBytes;
    }

    void takeFrom(vector& other)
    {
        block = std::exchange(other.block, nullptr);
        usedBytes = std::exchange(other.usedBytes, 0);
        capacityBytes = std::exchange(other.capacityBytes, 0);
    }

    T* block = nullptr;
    std::size_t usedBytes = 0;
    std::size_t capacityBytes = 0;
};

} // namespace Quelmarsh::Structures
