/*
 * Turns numbers, texts and size-prefixed blocks into bytes and back, on top of two primitives,
 * readRaw and writeRaw, that answer how many bytes they moved. Numbers wider than a byte pass
 * through writeValue and readValue, which apply the streamer's byte order; arrays and length
 * fields build on these. IBStreamer supplies the primitives by forwarding to a stream object.
 * StreamSizeBlock brackets a section with begin and end calls, so that its size can be filled in
 * afterwards when writing and its end found when reading.
 */
#include "base/fstreamer.h"

#include "base/fbuffer.h"
#include "base/fstring.h"
#include "framework/streams/ibstream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Quelmarsh
{

namespace
{

constexpr uint8 kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// Works on its own copy, so the caller's value stays as it was; a 16-bit 0x1234 comes back as
// 0x3412.
template <class T>
T reversed(T value)
{
    auto* bytes = reinterpret_cast<uint8*>(&value);
    std::reverse(bytes, bytes + sizeof value);
    return value;
}

// Needs NUL-terminated text; an empty one counts as ASCII.
bool isAscii(const char16* text)
{
    for (; *text; ++text)
        if (*text >= 0x80) return false;
    return true;
}

} // namespace

//------------------------------------------------------------------------------
// Numbers
//------------------------------------------------------------------------------

template <class T>
bool FStreamer::writeValue(T value)
{
    // Little-endian values go out in memory order, so the code counts on a little-endian host. The
    // int16 0x1234 is written as 34 12 in that order and as 12 34 in the other.
    if (byteOrder != kLittleEndian) value = reversed(value);
    return writeRaw(&value, sizeof value) == sizeof value;
}

// Reads into a local first, so a value cut short by the end of the stream never reaches the
// target, which becomes 0 instead.
template <class T>
bool FStreamer::readValue(T& value)
{
    T raw;
    if (readRaw(&raw, sizeof raw) != sizeof raw)
    {
        value = 0;
        return false;
    }
    value = byteOrder != kLittleEndian ? reversed(raw) : raw;
    return true;
}

// Single bytes leave the target alone when nothing came.
bool FStreamer::writeChar8(char8 c)
{
    return writeRaw(&c, 1) == 1;
}
bool FStreamer::readChar8(char8& c)
{
    return readRaw(&c, 1) == 1;
}
bool FStreamer::writeUChar8(uint8 c)
{
    return writeRaw(&c, 1) == 1;
}
bool FStreamer::readUChar8(uint8& c)
{
    return readRaw(&c, 1) == 1;
}
bool FStreamer::writeInt8(int8 value)
{
    return writeRaw(&value, 1) == 1;
}
bool FStreamer::readInt8(int8& value)
{
    return readRaw(&value, 1) == 1;
}
bool FStreamer::writeInt8u(uint8 value)
{
    return writeRaw(&value, 1) == 1;
}
bool FStreamer::readInt8u(uint8& value)
{
    return readRaw(&value, 1) == 1;
}

// From here on the numbers depend on the byte order, and a failed read sets the target to 0,
// unlike the single-byte readers above.
bool FStreamer::writeChar16(char16 c)
{
    return writeValue(c);
}
bool FStreamer::readChar16(char16& c)
{
    return readValue(c);
}
bool FStreamer::writeInt16(int16 value)
{
    return writeValue(value);
}
bool FStreamer::readInt16(int16& value)
{
    return readValue(value);
}
bool FStreamer::writeInt16u(uint16 value)
{
    return writeValue(value);
}
bool FStreamer::readInt16u(uint16& value)
{
    return readValue(value);
}
bool FStreamer::writeInt32(int32 value)
{
    return writeValue(value);
}
bool FStreamer::readInt32(int32& value)
{
    return readValue(value);
}
bool FStreamer::writeInt32u(uint32 value)
{
    return writeValue(value);
}
bool FStreamer::readInt32u(uint32& value)
{
    return readValue(value);
}
bool FStreamer::writeInt64(int64 value)
{
    return writeValue(value);
}
bool FStreamer::readInt64(int64& value)
{
    return readValue(value);
}
bool FStreamer::writeInt64u(uint64 value)
{
    return writeValue(value);
}
bool FStreamer::readInt64u(uint64& value)
{
    return readValue(value);
}
bool FStreamer::writeFloat(float value)
{
    return writeValue(value);
}
bool FStreamer::readFloat(float& value)
{
    return readValue(value);
}
bool FStreamer::writeDouble(double value)
{
    return writeValue(value);
}
bool FStreamer::readDouble(double& value)
{
    return readValue(value);
}

// A bool takes two bytes in the stream, as an int16 of 0 or 1, so it is subject to the byte order
// too.
bool FStreamer::writeBool(bool value)
{
    return writeValue(int16(value ? 1 : 0));
}

// Any nonzero int16 counts as true; a failed read gives false in value as well as in the result.
bool FStreamer::readBool(bool& value)
{
    int16 raw = 0;
    bool ok = readValue(raw);
    value = raw != 0;
    return ok;
}

//------------------------------------------------------------------------------
// Arrays
//------------------------------------------------------------------------------

template <class T>
bool FStreamer::writeArray(const T* values, int32 count)
{
    // The count itself is not stored, so the reader must know it. A failure stops the loop with
    // the earlier elements already written; a count of 0 or less succeeds without writing.
    for (int32 i = 0; i < count; ++i)
        if (!writeValue(values[i])) return false;
    return true;
}

template <class T>
bool FStreamer::readArray(T* values, int32 count)
{
    // On failure the elements before the failing one keep what was read, the failing one is 0 and
    // the later ones are untouched.
    for (int32 i = 0; i < count; ++i)
        if (!readValue(values[i])) return false;
    return true;
}

bool FStreamer::writeInt16Array(const int16* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt16Array(int16* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeInt16uArray(const uint16* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt16uArray(uint16* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeInt32Array(const int32* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt32Array(int32* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeInt32uArray(const uint32* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt32uArray(uint32* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeInt64Array(const int64* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt64Array(int64* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeInt64uArray(const uint64* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readInt64uArray(uint64* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeFloatArray(const float* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readFloatArray(float* values, int32 count)
{
    return readArray(values, count);
}
bool FStreamer::writeDoubleArray(const double* values, int32 count)
{
    return writeArray(values, count);
}
bool FStreamer::readDoubleArray(double* values, int32 count)
{
    return readArray(values, count);
}

//------------------------------------------------------------------------------
// Texts
//------------------------------------------------------------------------------

int32 FStreamer::writeString8(const char8* text, bool terminate)
{
    if (!text) return 0;
    // The result counts bytes moved, the NUL included: "abc" gives 4 with terminate and 3 without.
    size_t length = std::strlen(text) + (terminate ? 1 : 0);
    return int32(writeRaw(text, int32(length)));
}

int32 FStreamer::readString8(char8* buffer, int32 size)
{
    if (!buffer || size < 1) return 0;
    int32 stored = 0;
    // Reads byte by byte so that nothing behind the NUL or line feed is consumed.
    while (stored < size)
    {
        char8 c;
        if (readRaw(&c, 1) != 1) break;
        buffer[stored++] = c;
        if (c == 0 || c == '\n') break;
    }
    // Line ends are cut off, whether LF or CR LF: "ab\r\n" is stored as 4 bytes and shrinks to 2.
    if (stored > 0 && buffer[stored - 1] == '\n')
    {
        --stored;
        if (stored > 0 && buffer[stored - 1] == '\r') --stored;
    }
    stored = std::min(stored, size - 1);
    buffer[stored] = 0;
    // stored may include the NUL that ended the text, so the length is measured afresh: "ab" and
    // its NUL store 3 bytes but answer 2.
    return int32(std::strlen(buffer));
}

// Writes the text in the code page and its NUL; measured first, so nothing is cut.
bool FStreamer::writeConverted(const char16* text, uint32 codePage)
{
    int32 bound = ConstString::wideStringToMultiByte(nullptr, text, 0, codePage);
    // The additional zeroed byte keeps the vector from being empty, so a lone NUL can be written
    // even when the conversion yields nothing.
    std::vector<char8> bytes(size_t(std::max(bound, 0)) + 1, 0);
    int32 written = ConstString::wideStringToMultiByte(bytes.data(), text, bound, codePage);
    int32 count = written > 0 ? written : 1; // the text and its NUL, or the NUL alone
    return writeRaw(bytes.data(), count) == count;
}

bool FStreamer::writeStringUtf8(const char16* text)
{
    if (!text) return false;
    // ASCII text is written without a mark; other text gets the three mark bytes in front.
    // readStringUtf8 picks the code page by that mark, so both methods must change together.
    if (isAscii(text)) return writeConverted(text, kCP_Default);
    if (writeRaw(kUtf8Mark, sizeof kUtf8Mark) != sizeof kUtf8Mark) return false;
    return writeConverted(text, kCP_Utf8);
}

int32 FStreamer::readStringUtf8(char16* buffer, int32 size)
{
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    Buffer collected;
    collected.setGrowthStep(1024);
    char8 c = 0;
    while (readRaw(&c, 1) == 1)
    {
        if (!collected.put(c)) return 0;
        if (c == 0) break;
    }
    // An empty stream answers 0 here, with the buffer already holding an empty text.
    if (collected.getFillSize() == 0) return 0;
    // A text without its NUL ends at its last byte.
    if (c != 0 && !collected.put(char8(0))) return 0;

    const auto* bytes = reinterpret_cast<const char8*>(collected.bytes());
    uint32 codePage = kCP_Default;
    // The size test makes sure three bytes exist before they are compared; the mark is then
    // skipped and does not reach the buffer.
    if (collected.getFillSize() > 2 && std::memcmp(bytes, kUtf8Mark, sizeof kUtf8Mark) == 0)
    {
        bytes += sizeof kUtf8Mark;
        codePage = kCP_Utf8;
    }
    // The conversion terminates behind what it writes, so it gets one unit less than the buffer.
    ConstString::multiByteToWideString(buffer, bytes, size - 1, codePage);
    // Guarantees an end for the counting loop below, whatever the conversion wrote.
    buffer[size - 1] = 0;
    int32 length = 0;
    while (buffer[length])
        ++length;
    return length;
}

bool FStreamer::writeStr8(const char8* text)
{
    // The length includes the NUL, so null and empty text stay distinct: null is written as length
    // 0 and read back as null, while an empty text has length 1.
    int32 length = text ? int32(std::strlen(text) + 1) : 0;
    if (!writeInt32(length)) return false;
    return length == 0 || writeRaw(text, length) == length;
}

// Must match what writeStr8 produces: four length bytes, the characters and the NUL, so "abc"
// takes 8 and null takes 4.
int32 FStreamer::getStr8Size(const char8* text)
{
    return text ? int32(std::strlen(text) + 5) : 4;
}

// The text comes from malloc, so the caller has to release it with free. Null stands for a stored
// null as well as for a failed read or a length out of range.
char8* FStreamer::readStr8()
{
    int32 length = 0;
    if (!readInt32(length) || length <= 0 || length > kMaxStr8Length) return nullptr;
    auto* text = static_cast<char8*>(std::malloc(size_t(length)));
    if (!text) return nullptr;
    // A text cut short by the end of the stream is refused rather than handed out unfilled.
    if (readRaw(text, length) != length)
    {
        std::free(text);
        return nullptr;
    }
    // Overwrites the last byte, so the text is terminated even if the stream held something else
    // there.
    text[length - 1] = 0;
    return text;
}

// Advances by reading rather than seeking, so running out of data is noticed; the bytes read up to
// then remain consumed.
bool FStreamer::skip(uint32 bytes)
{
    for (uint32 i = 0; i < bytes; ++i)
    {
        char8 dropped;
        if (readRaw(&dropped, 1) != 1) return false;
    }
    return true;
}

bool FStreamer::pad(uint32 bytes)
{
    static constexpr char8 zero = 0;
    for (uint32 i = 0; i < bytes; ++i)
        if (writeRaw(&zero, 1) != 1) return false;
    return true;
}

//------------------------------------------------------------------------------
// IBStreamer
//------------------------------------------------------------------------------

// The stream's result codes are not looked at: only what it reports as moved counts.
int64 IBStreamer::readRaw(void* buffer, int32 size)
{
    // Starts at 0 so that a missing stream counts as nothing moved, which the callers treat as
    // failure.
    int32 count = 0;
    if (stream) stream->read(buffer, size, &count);
    return count;
}

int64 IBStreamer::writeRaw(const void* buffer, int32 size)
{
    int32 count = 0;
    if (stream) stream->write(buffer, size, &count);
    return count;
}

int64 IBStreamer::seek(int64 position, int32 mode)
{
    // Without a stream, seek answers -1, whereas tell answers 0.
    int64 result = -1;
    if (stream) stream->seek(position, mode, &result);
    return result;
}

int64 IBStreamer::tell()
{
    int64 position = 0;
    if (stream) stream->tell(&position);
    return position;
}

//------------------------------------------------------------------------------
// StreamSizeBlock
//------------------------------------------------------------------------------

void StreamSizeBlock::beginWrite()
{
    // Remembers where the size field lies and reserves it with a 0 that endWrite replaces.
    position = streamer.tell();
    streamer.writeInt32(0);
}

int32 StreamSizeBlock::endWrite()
{
    if (position < 0) return 0;
    int64 end = streamer.tell();
    // The size leaves out its own four bytes: a field at 100 and an end at 120 give 16.
    auto size = int32(end - position - 4);
    streamer.seek(position, IBStream::kSeekSet);
    streamer.writeInt32(size);
    // Returns behind the block; otherwise the next write would overwrite its contents.
    streamer.seek(end, IBStream::kSeekSet);
    return size;
}

int32 StreamSizeBlock::beginRead()
{
    position = streamer.tell();
    int32 size = 0;
    streamer.readInt32(size);
    // When reading, position becomes the end of the block: a field at 100 holding 16 gives 120. If
    // the size cannot be read it counts as 0.
    position += int64(size) + 4;
    return size;
}

void StreamSizeBlock::endRead()
{
    // Jumps to the block's end however much of it was read, so a reader may leave trailing data
    // unread.
    if (position >= 0) streamer.seek(position, IBStream::kSeekSet);
}

} // namespace Quelmarsh
