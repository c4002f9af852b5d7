/*
 * Moves raw bytes between memory and a stream, and puts length-prefixed strings on top of that.
 * Each transfer is cut into calls that the stream's signed count can hold and fails at the first
 * short or refused call, with the bytes before it already moved. Reading a string checks the
 * announced length with canFollow before the text is resized.
 */
#include "core/binarycoder.h"

#include "framework/streams/ibstream.h"

#include <limits>

namespace Quelmarsh::Core
{
namespace
{

// The stream counts in signed 32 bits; longer ranges go in several calls.
constexpr uint64 kLargestCall = uint64(std::numeric_limits<int32>::max());

} // namespace

bool BinaryCoder::readBytes(void* buffer, uint64 count)
{
    if (!stream) return false;
    auto* at = static_cast<uint8*>(buffer);
    do
    {
        // A count of 2147483648 becomes one call for 2147483647 bytes and a second for 1; a count
        // of 0 still makes one call.
        const int32 ask = int32(std::min(count, kLargestCall));
        int32 got = 0;
        if (stream->read(at, ask, &got) != kResultOk || got != ask) return false;
        at += ask;
        count -= uint64(ask);
    } while (count != 0);
    return true;
}

bool BinaryCoder::writeBytes(const void* buffer, uint64 count)
{
    if (!stream) return false;
    const auto* at = static_cast<const uint8*>(buffer);
    do
    {
        const int32 ask = int32(std::min(count, kLargestCall));
        int32 put = 0;
        if (stream->write(at, ask, &put) != kResultOk || put != ask) return false;
        at += ask;
        count -= uint64(ask);
    } while (count != 0);
    return true;
}

bool BinaryCoder::canFollow(uint64 count)
{
    if (count == 0) return true;
    if (!stream) return false;
    int64 position = 0;
    int64 end = 0;
    if (stream->tell(&position) == kResultOk && stream->seek(0, IBStream::kSeekEnd, &end) == kResultOk)
    {
        int64 restored = 0;
        if (stream->seek(position, IBStream::kSeekSet, &restored) != kResultOk || restored != position)
            return false; // the stream lost its place; nothing more can be read sensibly
        // At position 10 of a 30-byte stream, counts up to 20 pass.
        return end >= position && count <= uint64(end - position);
    }
    return count <= kUnsizedStreamLimit;
}

bool BinaryCoder::writeString(BinaryCoder& coder, StringView text)
{
    // The prefix has 32 bits, so a longer text is refused before anything is written.
    if (text.size() > std::numeric_limits<uint32>::max()) return false;
    if (!coder.writeNumber(uint32(text.size()))) return false;
    return text.empty() || coder.writeBytes(text.data(), text.size());
}

bool BinaryCoder::readString(BinaryCoder& coder, String& text)
{
    uint32 length = 0;
    if (!coder.readNumber(length) || !coder.canFollow(length)) return false;
    text.resize(length);
    return length == 0 || coder.readBytes(text.data(), length);
}

} // namespace Quelmarsh::Core
