/*
 * Turns a user attribute into a flat byte record and back. Both directions walk the same fields in
 * the same order through a streamer of byte order 0, so a change to one side must be made in the
 * other. Decoding carries on after a field that does not read, with each text bounded by the bytes
 * still left.
 */
#include "media/model/io/userattributeinfo.h"

#include "base/fstreamer.h"
#include "base/iptr.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/wirevalues.h"

#include <algorithm>

namespace Quelmarsh::MediaIO
{

namespace
{

void readPartialText(IBStreamer& streamer, int64 bytesLeft, Zentrome::EncodedString& text)
{
    int32 length = 0;
    if (!streamer.readInt32(length) || length < 0) return;
    // bytesLeft was measured before the count was read, hence the 4 taken off. With a count of 100
    // and 24 bytes left, 20 bytes are taken; the floor of 0 keeps the size from going negative.
    const auto available = static_cast<int32>(std::min<int64>(length, std::max<int64>(bytesLeft - 4, 0)));
    std::string bytes(static_cast<size_t>(available), '\0');
    const int64 read = available > 0 ? streamer.readRaw(bytes.data(), available) : 0;
    bytes.resize(static_cast<size_t>(std::max<int64>(read, 0)));
    text.raw = std::move(bytes);
}

} // namespace

Structures::Int8List encodeUserAttributeInfo(const UserAttributeData& data)
{
    Structures::Int8List bytes;
    auto stream = owned(BinaryStorageStream::create(bytes));
    IBStreamer streamer(stream.get(), 0);
    for (const Zentrome::EncodedString* text : {&data.id, &data.displayName, &data.metaInfo})
    {
        const auto length = static_cast<int32>(text->raw.size());
        // An empty text is just its count of 0, so the smallest record has 26 bytes: three counts
        // of 4, then 4, 2 and 8.
        if (streamer.writeInt32(length) && length > 0) streamer.writeRaw(text->raw.data(), length);
    }
    streamer.writeInt32(data.type);
    streamer.writeInt16(data.precision);
    streamer.writeInt64(data.marks);
    return bytes;
}

UserAttributeData decodeUserAttributeInfo(const Structures::Int8List& bytes)
{
    UserAttributeData data;
    // The stream only reads; it takes the vector by reference.
    auto& source = const_cast<Structures::Int8List&>(bytes);
    auto stream = owned(BinaryStorageStream::create(source));
    IBStreamer streamer(stream.get(), 0);
    // Worked out anew before each text, because the previous one has moved the position.
    const auto bytesLeft = [&] { return static_cast<int64>(bytes.size()) - streamer.tell(); };
    for (Zentrome::EncodedString* text : {&data.id, &data.displayName, &data.metaInfo})
        readPartialText(streamer, bytesLeft(), *text);
    int32 type = 0;
    int16 precision = 0;
    int64 marks = 0;
    if (streamer.readInt32(type)) data.type = type;
    if (streamer.readInt16(precision)) data.precision = precision;
    if (streamer.readInt64(marks)) data.marks = marks;
    return data;
}

} // namespace Quelmarsh::MediaIO
