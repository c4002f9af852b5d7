/*
 * Builds the shared stream operations on the four raw ones that concrete streams supply. The
 * IBStream methods turn raw byte counts and positions into result codes, while copying and
 * comparing move data through stack buffers of kCopyStep bytes. These operations move the stream's
 * position, and only readLine sets it deliberately at the end, to the start of the next line.
 */
#include "framework/streams/fstream.h"

#include "base/fbuffer.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

MetaClass FStream::metaClassRecord("FStream", nullptr, nullptr, &CmObject::metaClassRecord);

namespace
{

int32 normalizedSeekMode(int32 mode)
{
    return mode == IBStream::kSeekEnd || mode == IBStream::kSeekCur ? mode : IBStream::kSeekSet;
}

bool isLineEnd(char8 c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(char8 c)
{
    return c == ' ' || c == '\t';
}

} // namespace

tresult FStream::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IBStream::iid)
    {
        // The reference added here belongs to the caller, who must release it.
        addRef();
        *object = static_cast<IBStream*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool FStream::copyFrom(FStream& source, uint32 count)
{
    uint8 step[kCopyStep];
    uint32 written = 0;
    while (written < count)
    {
        // Limits the last step so that the source is not read beyond count: 2500 bytes go as 1024,
        // 1024 and 452.
        int32 wanted = static_cast<int32>(std::min<uint32>(kCopyStep, count - written));
        int64 got = source.readRaw(step, wanted);
        if (got < 1) break;
        int64 put = writeRaw(step, static_cast<int32>(got));
        if (put > 0) written += static_cast<uint32>(put);
        // After a short write the source is already ahead of what was stored, so going on would
        // leave a gap.
        if (put != got) break;
    }
    return written == count;
}

bool FStream::copyTo(FStream& destination)
{
    // A stream already at 0 is not asked to seek.
    if (tell() != 0) rewind();
    uint8 step[kCopyStep];
    int64 got;
    do
    {
        got = readRaw(step, kCopyStep);
        if (got < 1) return true;
        if (destination.writeRaw(step, static_cast<int32>(got)) < got) return false;
    } while (got == kCopyStep);
    return true;
}

void FStream::setProgressHook(ProgressHook*, int32) {}

tresult FStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    int64 got = readRaw(buffer, numBytes);
    if (got < 1) return kResultFalse;
    if (numBytesRead) *numBytesRead = static_cast<int32>(got);
    return kResultOk;
}

tresult FStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten)
{
    int64 put = writeRaw(buffer, numBytes);
    // A short write fails although part of the data may be stored, whereas read() accepts any
    // count above 0.
    if (put < 0 || put < numBytes) return kResultFalse;
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(put);
    return kResultOk;
}

tresult FStream::seek(int64 position, int32 mode, int64* result)
{
    // The mode is normalized here because a concrete stream may refuse an unknown one, as
    // FStreamCounter does.
    int64 reached = seek(position, normalizedSeekMode(mode));
    if (result) *result = reached;
    return reached < 0 ? kResultFalse : kResultOk;
}

tresult FStream::tell(int64* position)
{
    if (!position) return kInvalidArgument;
    *position = tell();
    return kResultOk;
}

bool FStream::contentEquals(FStream& other)
{
    if (other.tell() != 0) other.rewind();
    if (tell() != 0) rewind();
    uint8 mine[kCopyStep];
    uint8 theirs[kCopyStep];
    for (;;)
    {
        int64 count = readRaw(mine, kCopyStep);
        // Counts are compared before bytes, so streams of different length differ. Both must fill
        // each step while data remains, since a short read by one alone counts as a difference.
        if (other.readRaw(theirs, kCopyStep) != count) return false;
        if (count > 0 && std::memcmp(mine, theirs, static_cast<size_t>(count)) != 0) return false;
        if (count < kCopyStep) return true;
    }
}

// Scans byte by byte noting only offsets, then reads the text in one go. For "  ab \r\ncd" from
// position 0 with trim, the text spans offsets 2 to 3 and the next line starts at 7.
bool FStream::readLine(Buffer& out, bool trim)
{
    int64 position = tell();
    char8 c;
    if (!readChar8(c)) return false;

    int64 textFirst = -1;
    int64 textLast = -1;
    int64 nextLine = -1;
    for (;;)
    {
        if (isLineEnd(c))
        {
            // Every CR and LF that follows belongs to this line end.
            nextLine = position + 1;
            // This loop also consumes the first byte of the next line; the final seek gives it
            // back.
            while (readChar8(c) && isLineEnd(c))
                ++nextLine;
            break;
        }
        if (!trim || !isBlank(c))
        {
            if (textFirst < 0) textFirst = position;
            textLast = position;
        }
        ++position;
        if (!readChar8(c))
        {
            nextLine = position; // the stream ended inside the line
            break;
        }
    }

    uint32 length = textFirst < 0 ? 0 : static_cast<uint32>(textLast - textFirst + 1);
    // The extra byte holds the closing zero, which the fill size leaves out.
    if (out.getSize() < length + 1 && !out.grow(length + 1)) return false;
    if (length > 0)
    {
        seek(textFirst, kSeekSet);
        int64 got = readRaw(out.bytes(), static_cast<int32>(length));
        length = got > 0 ? static_cast<uint32>(got) : 0;
    }
    out.bytes()[length] = 0;
    out.setFillSize(length);
    seek(nextLine, kSeekSet);
    return true;
}

bool FStream::writeString16(const char16* text, bool withTerminator)
{
    if (!text) return false;
    int32 units = 0;
    while (text[units])
        ++units;
    // Two bytes a unit: "ab" with its terminator takes 6.
    int32 bytes = 2 * (units + (withTerminator ? 1 : 0));
    return writeRaw(text, bytes) == bytes;
}

} // namespace Quelmarsh
