#include "base/platform/encoding.h"

#include "base/codepage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <pthread.h>

namespace Quelmarsh::Platform
{

namespace
{

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kHostUtf16 = "UTF-16LE";
#else
constexpr const char* kHostUtf16 = "UTF-16BE";
#endif

const char* iconvName(uint32 encoding)
{
    switch (encoding)
    {
    case kCFStringEncodingMacRoman:
        return "MACINTOSH";
    case kCFStringEncodingMacCentralEurRoman:
        return "MAC-CENTRALEUROPE";
    case kCFStringEncodingWindowsLatin1:
        return "CP1252";
    case kCFStringEncodingASCII:
        return "ASCII";
    case kCFStringEncodingShiftJIS_X0213:
        return "SHIFT_JISX0213";
    case kCFStringEncodingUTF8:
        return "UTF-8";
    case kCFStringEncodingUnicode:
        return kHostUtf16;
    default:
        return nullptr;
    }
}

enum Direction
{
    kDecode,
    kEncode,
};

// iconv descriptors keep conversion state, so each thread has its own, one per
// encoding and direction, closed when the thread ends.
class ThreadConverters
{
public:
    ~ThreadConverters()
    {
        for (Entry& entry : entries)
            if (entry.descriptor != invalid()) iconv_close(entry.descriptor);
    }

    iconv_t get(uint32 encoding, Direction direction)
    {
        for (Entry& entry : entries)
            if (entry.descriptor != invalid() && entry.encoding == encoding && entry.direction == direction)
                return reset(entry.descriptor);
        const char* name = iconvName(encoding);
        if (!name) return invalid();
        iconv_t descriptor =
            direction == kDecode ? iconv_open(kHostUtf16, name) : iconv_open(name, kHostUtf16);
        if (descriptor == invalid()) return invalid();
        Entry& slot = entries[next];
        next = (next + 1) % entries.size();
        if (slot.descriptor != invalid()) iconv_close(slot.descriptor);
        slot = {encoding, direction, descriptor};
        return descriptor;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    static iconv_t reset(iconv_t descriptor)
    {
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        return descriptor;
    }

    struct Entry
    {
        uint32 encoding = 0;
        Direction direction = kDecode;
        iconv_t descriptor = invalid();
    };
    // Every encoding of the code-page table in both directions fits.
    std::array<Entry, 16> entries;
    size_t next = 0;
};

// Held through a plain pointer so that conversions stay possible while the
// process exits; a thread's converters are closed when the thread ends.
thread_local ThreadConverters* converters = nullptr;

void closeThreadConverters(void* object)
{
    delete static_cast<ThreadConverters*>(object);
    converters = nullptr; // a later conversion on this thread opens them again
}

ThreadConverters& threadConverters()
{
    static pthread_key_t key = []
    {
        pthread_key_t created;
        pthread_key_create(&created, closeThreadConverters);
        return created;
    }();
    if (!converters)
    {
        converters = new ThreadConverters;
        pthread_setspecific(key, converters);
    }
    return *converters;
}

bool isHighSurrogate(char16 unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isLowSurrogate(char16 unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// Units of the character at the start of the text: 2 for a complete surrogate pair.
size_t characterUnits(const char16* units, size_t count)
{
    return count >= 2 && isHighSurrogate(units[0]) && isLowSurrogate(units[1]) ? 2 : 1;
}

} // namespace

namespace
{

int64 decodeRun(iconv_t descriptor, const char8* bytes, size_t count, char16* dest, size_t capacity)
{
    auto* in = const_cast<char*>(bytes);
    size_t inLeft = count;
    auto* out = reinterpret_cast<char*>(dest);
    size_t outLeft = capacity * sizeof(char16);
    if (iconv(descriptor, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return -1; // invalid or incomplete bytes, or no room
    if (iconv(descriptor, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<int64>((capacity * sizeof(char16) - outLeft) / sizeof(char16));
}

bool isShiftJisLeadByte(uint8 byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The JIS tables read the single bytes 0x5C and 0x7E as yen sign and overline;
// they stay backslash and tilde here, as in ASCII. Runs between them go to iconv.
int64 decodeShiftJis(iconv_t descriptor, const char8* bytes, size_t count, char16* dest, size_t capacity)
{
    size_t written = 0;
    size_t runStart = 0;
    size_t at = 0;
    auto flushRun = [&](size_t end) -> bool
    {
        if (end == runStart) return true;
        int64 units =
            decodeRun(descriptor, bytes + runStart, end - runStart, dest + written, capacity - written);
        if (units < 0) return false;
        written += static_cast<size_t>(units);
        return true;
    };
    while (at < count)
    {
        auto byte = static_cast<uint8>(bytes[at]);
        if (isShiftJisLeadByte(byte))
        {
            at += 2;
            continue;
        }
        if (byte == '\\' || byte == '~')
        {
            if (!flushRun(at) || written >= capacity) return -1;
            dest[written++] = byte;
            runStart = at + 1;
        }
        ++at;
    }
    return flushRun(count) ? static_cast<int64>(written) : -1;
}

} // namespace

int64 decodeText(uint32 encoding, const char8* bytes, size_t count, char16* dest, size_t capacity)
{
    iconv_t descriptor = threadConverters().get(encoding, kDecode);
    if (descriptor == ThreadConverters::invalid()) return -1;
    if (encoding == kCFStringEncodingShiftJIS_X0213)
        return decodeShiftJis(descriptor, bytes, count, dest, capacity);
    return decodeRun(descriptor, bytes, count, dest, capacity);
}

int64 encodeText(uint32 encoding, const char16* units, size_t count, char8* dest, size_t capacity,
                 char8 lossChar)
{
    iconv_t descriptor = threadConverters().get(encoding, kEncode);
    if (descriptor == ThreadConverters::invalid()) return -1;
    auto* in = reinterpret_cast<char*>(const_cast<char16*>(units));
    size_t inLeft = count * sizeof(char16);
    char* out = dest;
    size_t outLeft = capacity;
    while (inLeft > 0)
    {
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break; // no room: keep what fits
        if (lossChar == 0) return -1;
        // A character the target lacks (or a lone surrogate) becomes the loss
        // character. Flush first so that a held-back character keeps its place.
        if (iconv(descriptor, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1) || outLeft == 0)
            break;
        *out++ = lossChar;
        --outLeft;
        size_t skip = characterUnits(reinterpret_cast<const char16*>(in), inLeft / sizeof(char16));
        in += skip * sizeof(char16);
        inLeft -= std::min(inLeft, skip * sizeof(char16));
    }
    // Shift-JIS X0213 holds back a character that may combine with the next one.
    iconv(descriptor, nullptr, nullptr, &out, &outLeft);
    return static_cast<int64>(capacity - outLeft);
}

size_t maxBytesPerUnit(uint32 encoding)
{
    switch (encoding)
    {
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingMacCentralEurRoman:
    case kCFStringEncodingWindowsLatin1:
    case kCFStringEncodingASCII:
        return 1;
    case kCFStringEncodingShiftJIS_X0213:
    case kCFStringEncodingUnicode:
        return 2;
    case kCFStringEncodingUTF8:
        return 3;
    default:
        return 0;
    }
}

} // namespace Quelmarsh::Platform
