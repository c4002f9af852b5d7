/*
 * Compares byte buffers and moves them to and from a binary archive. A stored record is the
 * capacity, the fill size and then the bytes, so a capacity of 4 takes 4 + 4 + 4 = 12 bytes, and
 * restore must read in that same order.
 */
#include "cm/cmbuffer.h"

#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"
#include "framework/streams/prefixedread.h"

#include <algorithm>

namespace Quelmarsh
{

MetaClass CmBuffer::metaClassRecord("CmBuffer", &createCmObject<CmBuffer>, nullptr,
                                    &CmObject::metaClassRecord);

bool CmBuffer::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmBuffer", true)) return false;
    return Buffer::operator==(*static_cast<const CmBuffer*>(other));
}

bool CmBuffer::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    if (!stream) return false;
    stream->writeInt32u(getSize());
    stream->writeInt32u(getFillSize());
    if (getSize() > 0) stream->writeRaw(bytes(), static_cast<int32>(getSize()));
    // Short writes show in the stream's own state.
    return true;
}

bool CmBuffer::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    uint32 capacity = 0;
    uint32 fill = 0;
    if (!stream || !stream->readInt32u(capacity) || !stream->readInt32u(fill)) return false;
    // Read aside first: every failure returns before take, so the old contents stay.
    Buffer memory;
    if (!readPrefixedBytes(*stream, capacity, memory)) return false;
    take(memory);
    // A stored fill of 40 with a capacity of 16 becomes 16.
    setFillSize(std::min(fill, capacity));
    return true;
}

} // namespace Quelmarsh
