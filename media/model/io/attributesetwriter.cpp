/*
 * Encodes an attribute set into the binary form that attributesetreader.cpp decodes.
 * writeAttributeSet runs a SetWriter, which writes the count and then each entry's id, flags and,
 * unless it is removed, its value. Values without native form are turned into text by their
 * attribute's converter and written as a second value after the first one's head. Nothing is taken
 * back on failure, so after a false result the stream may end in the middle of an entry.
 */
#include "base/fstreamer.h"
#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/irational.h"
#include "base/stringobject.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/wirevalues.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::MediaIO
{

namespace
{

// Keeps an entry without a usable id in the stream, so that the count written ahead still holds.
constexpr const char8* kErrorId = "### E R R O R ###";

// These numbers are part of the stored form; readObject in the reader switches on the same values.
enum ObjectKind : int8
{
    kStreamableObject = 1,
    kPathObject = 2,
    kRationalObject = 3,
    kNoObject = 4,
};

class SetWriter
{
public:
    SetWriter(IBStream* stream, QmMedia::IVarnholdAttributeRecords* records)
        : streamer(stream, 0), stream(stream), records(records)
    {
    }

    bool writeSet(QmMedia::IAttributes& set)
    {
        // The count goes out before the entries, so each index must yield exactly one entry and
        // the set must not change meanwhile.
        const int32 count = set.count();
        if (!streamer.writeInt32(count)) return false;
        for (int32 index = 0; index < count; ++index)
            if (!writeEntry(set, index)) return false;
        return true;
    }

private:
    bool writeEntry(QmMedia::IAttributes& set, int32 index)
    {
        uint32 flags = 0;
        // Asks for id and flags only; the value is fetched in a second call, and just for entries
        // that will carry one.
        const char8* id = set.getAt(index, flags, nullptr);
        FVariant value;
        if (!id || !*id)
        {
            id = kErrorId;
            flags = QmMedia::IAttributes::kRemoved;
        }
        else if (!(flags & QmMedia::IAttributes::kRemoved))
        {
            set.getAt(index, flags, &value);
        }
        // Widening from unsigned keeps the number positive, as the reader refuses negative flags:
        // 0x80000000 goes out as 2147483648.
        if (!writeText(streamer, id) || !streamer.writeInt64(static_cast<int64>(flags))) return false;
        if (flags & QmMedia::IAttributes::kRemoved) return true;
        return writeValue(id, value);
    }

    bool writeHead(uint16 type, int8 kind)
    {
        return streamer.writeInt16(static_cast<int16>(type)) && streamer.writeInt8(kind);
    }

    bool writeValue(const char8* id, const FVariant& value)
    {
        const uint16 type = value.getKind();
        switch (type)
        {
        case FVariant::kInteger:
            return writeHead(type, 0) && streamer.writeInt64(value.getInt());
        case FVariant::kFloat:
            return writeHead(type, 0) && streamer.writeDouble(value.getFloat());
        case FVariant::kString8:
            return value.getString8() && writeHead(type, 0) && writeText(streamer, value.getString8());
        case FVariant::kString16:
        {
            if (!value.getString16()) return false;
            String text(value.getString16());
            // The conversion comes before the head, so a text that fails it leaves no head without
            // a body.
            return QmMedia::makeUtf8(text) && writeHead(type, 0) && writeText(streamer, text.text8());
        }
        case FVariant::kObject:
            return writeObject(value.getObject());
        default:
            return writeHead(type, 0) && writeDisplayText(id, value);
        }
    }

    // The order of the queries decides the form: an object that is both a rational or path and
    // streamable travels as the rational or path, which the reader can rebuild as such.
    bool writeObject(FUnknown* object)
    {
        if (auto* rational = queryInterfaceOf<IRational>(object))
        {
            const bool written = writeHead(FVariant::kObject, kRationalObject) &&
                                 streamer.writeInt64(rational->getNumerator()) &&
                                 streamer.writeInt64(rational->getDenominator());
            rational->release();
            return written;
        }
        if (auto* path = queryInterfaceOf<IPath>(object))
        {
            const bool written = writePath(*path);
            path->release();
            return written;
        }
        if (auto* streamable = queryInterfaceOf<QmMedia::IStreamable>(object))
        {
            // The head goes through the streamer and the body straight to the stream beneath it,
            // so the two must share one position.
            const bool written =
                writeHead(FVariant::kObject, kStreamableObject) && streamable->write(stream) == kResultOk;
            streamable->release();
            return written;
        }
        // The entry still gets a head, which the reader consumes before leaving the attribute out.
        return writeHead(FVariant::kObject, kNoObject);
    }

    bool writePath(IPath& path)
    {
        // Starts as a file, so a path that does not report its kind is written as one.
        int32 kind = 0;
        path.getKind(&kind);
        char16 buffer[IPath::kPathBufferUnits] = {};
        path.getFullText(buffer);
        String text(buffer);
        // Readers take files and folders only; a link goes as the file it names.
        const int8 kindByte = kind == 1 ? 1 : 0;
        return QmMedia::makeUtf8(text) && writeHead(FVariant::kObject, kPathObject) &&
               streamer.writeInt8(kindByte) && writeText(streamer, text.text8());
    }

    // Called after the head of the original type is out. A missing converter therefore fails the
    // whole set, not just this value.
    bool writeDisplayText(const char8* id, const FVariant& value)
    {
        QmMedia::IAttributeRecord* record = records ? records->provideAttributeRecord(id) : nullptr;
        QmMedia::IAttributeValueConverter* converter = record ? record->getValueConverter() : nullptr;
        if (!converter) return false;
        auto* result = new StringObject;
        const bool converted = converter->toString(value, result);
        // The text is taken over before the result object is released, and the outcome is tested
        // only afterwards so that both ways release it.
        String text(static_cast<IString*>(result));
        result->release();
        if (!converted) return false;
        FVariant textValue;
        text.toVariant(textValue);
        // Goes back through writeValue to give the text a head of its own, which readDisplayText
        // expects.
        return writeValue(id, textValue);
    }

    IBStreamer streamer;
    IBStream* stream;
    QmMedia::IVarnholdAttributeRecords* records;
};

} // namespace

bool writeAttributeSet(QmMedia::IAttributes* set, IBStream* stream,
                       QmMedia::IVarnholdAttributeRecords* records)
{
    if (!set || !stream) return false;
    return SetWriter(stream, records).writeSet(*set);
}

} // namespace Quelmarsh::MediaIO
