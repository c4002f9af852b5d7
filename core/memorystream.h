#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::Core
{

namespace Memory
{
// Content handed over by `take`: a C-heap block that the receiver frees with free().
struct Block
{
    void* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};
} // namespace Memory

// Read-only side of a memory stream held by its owner.
class IMemoryStreamView
{
public:
    // No reference is added; valid while the view lives.
    virtual IBStream* stream() = 0;
    virtual std::size_t size() const = 0;
    virtual std::size_t capacity() const = 0;
    // The content framed as 0x02, content, 0x03, with every zero byte of the content
    // turned into 0x10 so that the text ends only at its terminator.
    virtual std::string toText() const = 0;
    virtual void rewind() = 0;
    virtual ~IMemoryStreamView() = default;
};

// What the owner of a writable memory stream may do besides reading.
class IMemoryStream : public IMemoryStreamView
{
public:
    // Position and size 0; the memory stays reserved.
    virtual void reset() = 0;
    // Hands over the content and leaves the buffer empty; the position is kept.
    virtual Memory::Block take() = 0;
    // Size 0, position kept; the memory stays reserved.
    virtual void clear() = 0;
    virtual void reserve(std::size_t bytes) = 0;
    // False when the size does not change or the growth fails.
    virtual bool resize(std::size_t bytes) = 0;
    virtual void shrinkToFit() = 0;
};

// Kinds 1-3: chunks of 4096, 65536 or 1048576 bytes that never move once written;
// kinds 4-7: one block growing by 200, 100, 50 or 25 per cent. Null for other kinds.
std::unique_ptr<IMemoryStream> createMemoryStream(int32 kind);

// Views over the caller's memory, which must outlive them; it is neither copied nor freed.
std::unique_ptr<IMemoryStreamView> createMemoryView(const void* data, std::size_t size);
// Holds one reference for the caller.
IBStream* createReadOnlyStream(const void* data, std::size_t size);

} // namespace Quelmarsh::Core
