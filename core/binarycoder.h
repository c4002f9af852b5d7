#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::Core
{

// The state of a binary read or write. Multi-byte numbers are little-endian unless
// `swap` is set. A read or write counts only when the stream answers 0 and moved every
// byte asked for.
struct BinaryCoder
{
    IBStream* stream = nullptr;
    int32 owned = 0; // the owner holds a reference on the stream; not used here
    int32 swap = 0;

    // Without a size, a stream is trusted with at most this many bytes behind a prefix.
    static constexpr uint64 kUnsizedStreamLimit = uint64(16) << 20;

    bool readBytes(void* buffer, uint64 count);
    bool writeBytes(const void* buffer, uint64 count);

    // Numbers of 1, 2, 4 or 8 bytes in the coder's byte order.
    template <class T>
    bool readNumber(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!readBytes(&value, sizeof(T))) return false;
        if (swap) reverseBytes(&value, sizeof(T));
        return true;
    }
    template <class T>
    bool writeNumber(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T copy = value;
        if (swap) reverseBytes(&copy, sizeof(T));
        return writeBytes(&copy, sizeof(T));
    }

    // False when `count` is more than the bytes left in the stream (or, when the stream
    // cannot tell, more than kUnsizedStreamLimit): a prefix that announces more data than
    // can follow is refused before anything is allocated for it.
    bool canFollow(uint64 count);

    // The 32-bit byte count, then the bytes; no terminator.
    static bool writeString(BinaryCoder& coder, StringView text);
    static bool readString(BinaryCoder& coder, String& text);

    static void reverseBytes(void* bytes, std::size_t count)
    {
        auto* p = static_cast<uint8*>(bytes);
        std::reverse(p, p + count);
    }
};

} // namespace Quelmarsh::Core
