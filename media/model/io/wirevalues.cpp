/*
 * Reads and writes counted texts and bare counts. The text functions go through a streamer, with
 * readBytes doing the reading in steps; the raw count functions use the stream directly, so no
 * byte order setting applies to them.
 */
#include "media/model/io/wirevalues.h"

#include "base/fstreamer.h"
#include "framework/streams/ibstream.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh::MediaIO
{

namespace
{
// The largest step in which counted bytes are taken from a stream.
constexpr int32 kReadStep = 64 * 1024;
} // namespace

bool writeText(FStreamer& streamer, const char8* text)
{
    const int32 length = text ? static_cast<int32>(std::strlen(text)) : 0;
    if (!streamer.writeInt32(length)) return false;
    return length == 0 || streamer.writeRaw(text, length) == length;
}

bool readBytes(FStreamer& streamer, std::string& bytes, int32 count)
{
    bytes.clear();
    if (count < 0) return false;
    while (static_cast<int32>(bytes.size()) < count)
    {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes. A huge count with 10 bytes
        // behind it grows the string by one step, then fails.
        const int32 step = std::min(kReadStep, count - static_cast<int32>(bytes.size()));
        const size_t had = bytes.size();
        bytes.resize(had + static_cast<size_t>(step));
        if (streamer.readRaw(bytes.data() + had, step) != step)
        {
            // A failed read leaves the string empty, never partly filled.
            bytes.clear();
            return false;
        }
    }
    return true;
}

bool readText(FStreamer& streamer, std::string& text)
{
    int32 length = 0;
    return streamer.readInt32(length) && readBytes(streamer, text, length);
}

bool writeRawCount(IBStream& stream, int32 count)
{
    int32 written = 0;
    return stream.write(&count, sizeof count, &written) == kResultOk && written == sizeof count;
}

bool readRawCount(IBStream& stream, int32& count)
{
    int32 value = 0;
    int32 read = 0;
    if (stream.read(&value, sizeof value, &read) != kResultOk || read != sizeof value) return false;
    // Set only after all bytes arrived; on failure the caller's value stays as it was.
    count = value;
    return true;
}

} // namespace Quelmarsh::MediaIO
