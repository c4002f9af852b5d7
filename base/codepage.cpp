#include "base/codepage.h"

#include <atomic>

namespace Quelmarsh
{

namespace
{
// Read by every implicit conversion without a lock; a single word, so relaxed is enough.
std::atomic<uint32> defaultEncoding{kCFStringEncodingMacRoman};
} // namespace

uint32 getDefaultEncoding()
{
    return defaultEncoding.load(std::memory_order_relaxed);
}

void setDefaultEncoding(uint32 encoding)
{
    defaultEncoding.store(encoding, std::memory_order_relaxed);
}

uint32 encodingOfCodePage(uint32 codePage)
{
    switch (codePage)
    {
    case kCP_Default:
        return getDefaultEncoding();
    case kCP_MacRoman:
        return kCFStringEncodingMacRoman;
    case kCP_ShiftJIS:
        return kCFStringEncodingShiftJIS_X0213;
    case kCP_ANSI:
        return kCFStringEncodingWindowsLatin1;
    case kCP_MacCEE:
        return kCFStringEncodingMacCentralEurRoman;
    case kCP_Utf8:
        return kCFStringEncodingUTF8;
    default:
        return kCFStringEncodingASCII;
    }
}

} // namespace Quelmarsh
