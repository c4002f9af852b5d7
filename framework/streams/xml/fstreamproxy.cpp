/*
 * Translates between positions in the window, as callers see them, and positions in the source.
 * The position member is absolute, so seek adds the start and tell subtracts it. Reads and writes
 * share transfer, which places the source, cuts the count to the window and then adopts the
 * position the source reached. A seek merely moves the window's own position, except that the end
 * of an unbounded window has to be asked of the source.
 */
#include "framework/streams/xml/fstreamproxy.h"

#include "framework/streams/streamposition.h"
#include "framework/streams/xml/ixmlmodule.h"

#include <algorithm>

namespace Quelmarsh
{

MetaClass FStreamProxy::metaClassRecord("FStreamProxy", &createCmObject<FStreamProxy>, nullptr,
                                        &FStream::metaClassRecord);

FStreamProxy::FStreamProxy(FStream* source, int64 start, int64 size, int32 mode)
    : source(source), start(start), position(start), size(size), mode(mode)
{
    if (!source) return;
    setFileType(source->getFileType());
    setByteOrder(source->getByteOrder());
}

tresult FStreamProxy::queryInterface(const FUID& interfaceId, void** object)
{
    // This interface is a second base with its own part in the object, so it is answered here and
    // the others by FStream.
    if (interfaceId == ISizeableStream::iid)
    {
        addRef();
        *object = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return FStream::queryInterface(interfaceId, object);
}

FStreamProxy* FStreamProxy::clone() const
{
    return new FStreamProxy(*this);
}

bool FStreamProxy::rewind()
{
    position = start;
    return true;
}

void FStreamProxy::flush()
{
    if (source) source->flush();
}

template <class Transfer>
int64 FStreamProxy::transfer(int32 count, Transfer&& move)
{
    if (!source || count < 0) return -1;
    source->seek(position, kSeekSet);
    int64 result;
    if (size == kUnbounded)
        result = move(count);
    else
    {
        // With start 100, size 50 and position 140, a count of 20 leaves 150 - 140 = 10 bytes to
        // move. Saturated arithmetic keeps a very large start or size from overflowing.
        const int64 remaining = saturatedDifference(saturatedSum(start, size), position);
        if (remaining < 0) return -1;
        const int32 allowed = int32(std::min<int64>(count, remaining));
        // Exactly at the window's end the transfer is 0 bytes, not an error.
        result = allowed == 0 ? 0 : move(allowed);
    }
    // Asking the source rather than adding the count keeps the position right after a short
    // transfer.
    position = source->tell();
    return result;
}

int64 FStreamProxy::readRaw(void* buffer, int32 count)
{
    return transfer(count, [&](int32 n) { return source->readRaw(buffer, n); });
}

int64 FStreamProxy::writeRaw(const void* buffer, int32 count)
{
    return transfer(count, [&](int32 n) { return source->writeRaw(buffer, n); });
}

int64 FStreamProxy::seek(int64 offset, int32 seekMode)
{
    if (!source) return -1;
    // A mode not handled below leaves the target at the window's start.
    int64 target = start;
    if (seekMode == kSeekSet)
        target = saturatedSum(start, offset);
    else if (seekMode == kSeekCur)
        target = saturatedSum(position, offset);
    else if (seekMode == kSeekEnd && size != kUnbounded)
        target = saturatedSum(saturatedSum(start, size), offset);
    else if (seekMode == kSeekEnd)
    {
        // The end of an unbounded window is the source's end.
        target = source->seek(offset, kSeekEnd);
        if (target < 0) return -1;
    }
    // For a window of start 100 and size 50, an offset of 80 from the start gives 180, is cut to
    // 150 and answers 50; an offset of -500 ends at 100 and answers 0.
    target = std::max(target, start);
    if (size != kUnbounded) target = std::min(target, saturatedSum(start, size));
    position = target;
    return tell();
}

int64 FStreamProxy::tell()
{
    return source ? position - start : -1;
}

tresult FStreamProxy::getStreamSize(int64& windowSize)
{
    if (!source) return XmlResults::kInternalError;
    windowSize = size;
    return kResultOk;
}

tresult FStreamProxy::setStreamSize(int64)
{
    return XmlResults::kNotImplemented;
}

} // namespace Quelmarsh
