/*
 * Turns one result row into a compact run of records and back into attribute set entries.
 * packRawRow walks a cursor and appends one record per value; unpackRawData reads records until
 * the stream's end and resolves each column index through the caller's list. Both sides must agree
 * on field order and payload width, since a record carries no total length by which a reader could
 * skip it.
 */
#include "media/model/io/packedrows.h"

#include "base/fstreamer.h"
#include "base/fvariant.h"
#include "media/model/attributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/imediumwriteaccessor.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/wirevalues.h"

#include <string>

namespace Quelmarsh::MediaIO
{

namespace
{

enum PackedType : int32
{
    kPackedText = 0,
    kPackedInteger = 1,
    kPackedYesNo = 2,
    kPackedReal = 3,
    kPackedRawText = 6,
};

bool writeRecord(FStreamer& out, MediumSerializer::IMediumWriteAccessor& cursor)
{
    const int32 type = cursor.attributeType();
    // These three fields take 8 + 4 + 8 = 20 bytes, so an integer record is 28 bytes long.
    if (!out.writeInt64(cursor.columnIndex()) || !out.writeInt32(type) || !out.writeInt64(cursor.flags()))
        return false;
    switch (type)
    {
    case kPackedText:
    case kPackedRawText:
    {
        int32 length = 0;
        const char8* text = cursor.textValue(length);
        // A missing text is written as count 0 with no bytes, which keeps the record well formed.
        if (!text || length < 0) length = 0;
        return out.writeInt32(length) && (length == 0 || out.writeRaw(text, length) == length);
    }
    case kPackedInteger:
        return out.writeInt64(cursor.integerValue());
    case kPackedYesNo:
        return out.writeInt64(cursor.boolValue() ? 1 : 0);
    case kPackedReal:
        return out.writeDouble(cursor.realValue());
    default:
        return true;
    }
}

// A raw text through the attribute's own converter; as text when it has none or
// refuses it.
void setRawText(QmMedia::IAttributeRecord& record, const std::string& text, FVariant& value)
{
    if (text.empty()) return;
    // The converter is reached through the concrete record class; any other implementation of the
    // interface gets its value as plain text.
    auto* known = dynamic_cast<QmMedia::AttributeRecord*>(&record);
    const auto* converter = known ? known->getRawConverter().get() : nullptr;
    if (converter && converter->fromText(text.data(), static_cast<int32>(text.size()), value)) return;
    // Drops whatever a refusing converter may have left in the value before the text goes in.
    value.clear();
    setOwnedUtf8Text(value, text.data(), static_cast<int32>(text.size()));
}

} // namespace

MediumSerializer::MemoryStream* packRawRow(MediumSerializer::IMediumWriteAccessor& cursor)
{
    if (cursor.atEnd()) return nullptr;
    auto* stream = new MediumSerializer::MemoryStream;
    while (!cursor.atEnd())
    {
        writeRecord(*stream, cursor);
        cursor.next();
    }
    return stream;
}

bool unpackRawData(FMemoryStream& stream, QmMedia::IAttributes& set,
                   const std::vector<QmMedia::IAttributeRecord*>& columns)
{
    // Reading starts at the current position, so a stream that was just filled has to be rewound
    // first.
    while (stream.tell() < stream.getSize())
    {
        int64 column = 0;
        int32 type = 0;
        int64 flags = 0;
        if (!stream.readInt64(column) || !stream.readInt32(type) || !stream.readInt64(flags)) return false;
        // Checked as int64 before the cast: with 3 columns, 0 to 2 pass and 3 is refused.
        if (column < 0 || column >= static_cast<int64>(columns.size()) || type < 0 || flags < 0) return false;
        QmMedia::IAttributeRecord* record = columns[static_cast<size_t>(column)];
        if (!record) return false;

        FVariant value;
        switch (type)
        {
        case kPackedText:
        {
            std::string text;
            if (readText(stream, text)) setOwnedUtf8Text(value, text.data(), static_cast<int32>(text.size()));
            break;
        }
        case kPackedInteger:
        // Yes/no shares the integer path because it was written as an int64 0 or 1.
        case kPackedYesNo:
        {
            int64 number = 0;
            if (stream.readInt64(number)) value.setInt(number);
            break;
        }
        case kPackedReal:
        {
            double number = 0;
            if (stream.readDouble(number)) value.setFloat(number);
            break;
        }
        case kPackedRawText:
        {
            std::string text;
            if (readText(stream, text)) setRawText(*record, text, value);
            break;
        }
        default:
            return false;
        }
        // A value that stayed empty makes no entry, as happens with an empty raw text.
        if (!value.isEmpty()) set.set(record->getName(), value, static_cast<uint32>(flags));
    }
    return true;
}

} // namespace Quelmarsh::MediaIO
