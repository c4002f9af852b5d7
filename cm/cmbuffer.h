#pragma once

#include "base/fbuffer.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

// A byte buffer as a Cm object: compared, cloned, kept in containers and stored in
// binary archives. Equal means the same capacity and the same bytes in all of it;
// the fill size takes no part.
class CmBuffer : public Buffer, public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmBuffer, CmObject)

    CmBuffer() = default;
    // The whole memory is the fill byte; fill size 0.
    CmBuffer(uint32 capacity, uint8 fillByte) : Buffer(capacity, fillByte) {}
    // Zeroed, so that storing it never writes out stale memory; fill size 0.
    explicit CmBuffer(uint32 capacity) : Buffer(capacity, 0) {}
    // A copy of the bytes: capacity and fill size are the length.
    CmBuffer(const void* bytes, uint32 length) : Buffer(bytes, length) {}
    explicit CmBuffer(const Buffer& other) : Buffer(other) {}

    bool isEqual(const CmObject* other) const override;
    // Capacity, fill size (uint32 each) and every byte of the capacity.
    bool store(FArchive* archive) override;
    // Refuses a capacity the stream does not hold; the buffer then stays as it was.
    bool restore(FArchive* archive) override;
    CmBuffer* clone() const override { return new CmBuffer(static_cast<const Buffer&>(*this)); }
};

} // namespace Quelmarsh
