/*
 * Writes and reads strings as a byte count followed by the bytes, with a trailing marker telling
 * UTF-8 from plain 8-bit text. writeString picks the form by the string's width, and readString
 * recognises the form from the bytes alone. The archive functions only fetch the stream and fail
 * when there is none.
 */
#include "cm/cmstringstream.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstring>
#include <vector>

namespace Quelmarsh
{

namespace
{

constexpr uint8 kUtf8Marker[3] = {0xEF, 0xBB, 0xBF};

bool writeAll(FStream& stream, const void* bytes, int32 count)
{
    return stream.writeRaw(bytes, count) == count;
}

bool hasMarkerAt(const std::vector<uint8>& bytes, size_t at)
{
    return std::memcmp(bytes.data() + at, kUtf8Marker, sizeof kUtf8Marker) == 0;
}

} // namespace

bool writeCString(FStream& stream, const char8* text, int32 length)
{
    int32 n = !text ? 0 : length < 0 ? static_cast<int32>(std::strlen(text)) : length;
    // The count includes the NUL: "abc" gives 4, while null or empty text gives 0 and no bytes at
    // all.
    int32 count = n > 0 ? n + 1 : 0;
    if (!stream.writeInt32(count)) return false;
    // The NUL is written as such: for a part of a text the byte behind it is a
    // character, which would be read back as one.
    const char8 nul = 0;
    return count == 0 || (writeAll(stream, text, n) && writeAll(stream, &nul, 1));
}

bool writeUtf8String(FStream& stream, const char16* text, int32 length)
{
    String utf8;
    if (text) utf8.assign(text, length);
    if (utf8.isEmpty()) return stream.writeInt32(0);
    // Converted before anything is written, so a failure leaves no stray count on the stream.
    if (!utf8.toMultiByte(kCP_Utf8)) return false;

    // The NUL is taken from the buffer itself. One character of two UTF-8 bytes gives bytes = 3
    // and a count of 6.
    int32 bytes = utf8.length() + 1;
    return stream.writeInt32(bytes + 3) && writeAll(stream, utf8.rawBuffer(), bytes) &&
           writeAll(stream, kUtf8Marker, sizeof kUtf8Marker);
}

bool writeString(const String& string, FStream& stream)
{
    if (string.isWideString())
        return writeUtf8String(stream, static_cast<const char16*>(string.rawBuffer()), string.length());
    return writeCString(stream, static_cast<const char8*>(string.rawBuffer()), string.length());
}

bool readString(String& string, FStream& stream)
{
    int32 count = 0;
    bool counted = stream.readInt32(count);
    if (!counted || count > kMaxStringFormCount)
    {
        // Skipping the announced bytes leaves the stream behind the refused text, so later reads
        // stay in step. The string is unchanged in this case.
        stream.seek(counted ? count : 0, FStream::kSeekCur);
        return false;
    }
    string.assign(static_cast<const char8*>(nullptr));
    if (count <= 0) return true;

    // One byte more than the count: a text stored without its NUL gets one here.
    std::vector<uint8> bytes(static_cast<size_t>(count) + 1);
    if (stream.readRaw(bytes.data(), count) != count) return false;

    bool utf8 = false;
    // The index where the NUL is expected. With the marker at the end and count = 6, end is 2,
    // just behind two text bytes.
    size_t end = static_cast<size_t>(count) - 1;
    if (count >= 4 && hasMarkerAt(bytes, static_cast<size_t>(count) - 3))
    {
        utf8 = true;
        end = static_cast<size_t>(count) - 4;
    }
    else if (count >= 4 && hasMarkerAt(bytes, 0))
    {
        std::memmove(bytes.data(), bytes.data() + 3, static_cast<size_t>(count) - 3);
        utf8 = true;
        end = static_cast<size_t>(count) - 4;
    }
    // A byte other than NUL here is still text, so the end moves up by one. "abc" stored with
    // count 3 has end = 2 on the "c"; it becomes 3, the extra byte of the buffer.
    if (bytes[end] != 0) ++end;
    bytes[end] = 0;

    const auto* text = reinterpret_cast<const char8*>(bytes.data());
    // No length is passed along, so the conversion depends on the NUL set above.
    if (utf8) return string.fromUTF8(text);
    string.assign(text, static_cast<int32>(end), false);
    return true;
}

bool readStringFromArchive(String& string, FArchive& archive)
{
    return archive.getStream() && readString(string, *archive.getStream());
}

bool writeStringToArchive(const String& string, FArchive& archive)
{
    return archive.getStream() && writeString(string, *archive.getStream());
}

} // namespace Quelmarsh
