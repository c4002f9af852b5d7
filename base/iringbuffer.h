#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A byte ring of fixed capacity: one writer and one reader may use it at the same
// time without a lock; setSize and reset move both positions and need the ring to
// themselves. Counts are bytes.
class IRingBuffer : public FUnknown
{
public:
    static constexpr FUID iid{0xEE4CA84A, 0xA1E24609, 0x80F9A499, 0x1415CC26};

    // Discards the content and makes room for the given number of bytes; answers 0.
    virtual int32 setSize(int32 capacity) = 0;
    virtual int32 capacity() const = 0;
    virtual int32 freeSpace() const = 0;
    virtual int32 available() const = 0;
    // As many bytes as fit; answers the count.
    virtual int32 write(const void* bytes, int32 count) = 0;
    // As many bytes as are there; answers the count.
    virtual int32 read(void* bytes, int32 count) = 0;
    virtual void reset() = 0;

protected:
    ~IRingBuffer() = default;
};

} // namespace Quelmarsh
