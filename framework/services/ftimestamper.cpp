/*
 * Puts timed records into a ring buffer: the clock is read first, then one block is reserved,
 * filled and committed. A stamp without text takes the same path with a null text.
 */
#include "framework/services/ftimestamper.h"

#include "base/hosttime.h"

#include <cstring>

namespace Quelmarsh
{

namespace
{

constexpr uint32 kStampBytes = sizeof(int64);

} // namespace

FTimeStamper::FTimeStamper(const char8* name, IHighPerformanceRingBuffer* ring) : name(name), ring(ring) {}

FTimeStamper::~FTimeStamper()
{
    if (ring) ring->release();
}

tresult FTimeStamper::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == ITimeStamper::iid)
    {
        addRef();
        *object = static_cast<ITimeStamper*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

bool FTimeStamper::stamp()
{
    return stampText(nullptr);
}

bool FTimeStamper::stampText(const char8* text)
{
    const int64 now = int64(getHostTimeNanos());
    const std::size_t textBytes = text ? std::strlen(text) + 1 : 0;
    if (!ring || textBytes > 0x7FFFFFFF - kStampBytes) return false;
    // The text keeps its terminator: "ab" takes 3 + 8 = 11 bytes, an empty text 9, a null one 8.
    // The check above keeps the size within the int32 that commitWrite takes.
    const uint32 size = uint32(textBytes) + kStampBytes;
    auto* block = static_cast<uint8*>(ring->getWriteBlock(size));
    if (!block) return false;
    std::memcpy(block, &now, kStampBytes);
    if (textBytes) std::memcpy(block + kStampBytes, text, textBytes);
    return ring->commitWrite(int32(size));
}

} // namespace Quelmarsh
