/*
 * Lets a memory stream be stored inside another stream as a counted block and restored from it.
 * write puts out the size and then the bytes; read takes the two in that order and builds the new
 * content aside before it replaces its own.
 */
#include "media/model/io/mediummemorystream.h"

#include "base/fstreamer.h"
#include "media/model/io/wirevalues.h"

#include <algorithm>
#include <string>

namespace Quelmarsh::MediaIO::MediumSerializer
{

MetaClass MemoryStream::metaClassRecord("MemoryStream", nullptr, nullptr, &FMemoryStream::metaClassRecord);

tresult MemoryStream::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == QmMedia::IStreamable::iid)
    {
        addRef();
        *object = static_cast<QmMedia::IStreamable*>(this);
        return kResultOk;
    }
    return FMemoryStream::queryInterface(interfaceId, object);
}

tresult MemoryStream::write(IBStream* stream)
{
    const int64 length = getSize();
    // The size travels as an int32, so longer content is refused before any byte goes out.
    if (!stream || length > INT32_MAX || !writeRawCount(*stream, static_cast<int32>(length)))
        return kResultFalse;
    if (length == 0) return kResultOk;
    int32 written = 0;
    const tresult result = stream->write(getData(), static_cast<int32>(length), &written);
    return result == kResultOk && written == length ? kResultOk : kResultFalse;
}

tresult MemoryStream::read(IBStream* stream)
{
    int32 length = 0;
    if (!stream || !readRawCount(*stream, length) || length < 0) return kResultFalse;
    IBStreamer streamer(stream, 0);
    std::string bytes;
    if (!readBytes(streamer, bytes, length)) return kResultFalse;

    // Taken before the assignment replaces the whole stream state. Position 10 with 4 new bytes
    // ends at 4.
    const int64 keptPosition = tell();
    FMemoryStream content;
    if (length > 0 && content.writeRaw(bytes.data(), length) != length) return kResultFalse;
    FMemoryStream::operator=(std::move(content));
    seek(std::min<int64>(keptPosition, length), kSeekSet);
    return kResultOk;
}

} // namespace Quelmarsh::MediaIO::MediumSerializer
