/*
 * Decodes attribute sets from the binary form into a PAttributes, strictly front to back with no
 * way to step back. readAttributeSet makes the set and readAttributeSetInto runs a SetReader over
 * it, which reads a count and then id, flags and value for each entry. The ValueRead that comes
 * back with a value decides whether the entry is stored, left out or ends the whole read. An entry
 * may be dropped only once its bytes are consumed, or the next one would start in the wrong place.
 */
#include "base/fstreamer.h"
#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/irational.h"
#include "cm/cmrational.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ihostclasses.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributevalueconverter.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/wirevalues.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/pattributes.h"
#include "media/model/utf8strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Quelmarsh::MediaIO
{

// Pure ASCII reads the same in UTF-8 and as 8-bit text, so it skips the conversion. An empty text
// counts as ASCII and becomes an empty 8-bit text.
bool setOwnedUtf8Text(FVariant& value, const char8* bytes, int32 length)
{
    const bool ascii =
        std::all_of(bytes, bytes + length, [](char8 c) { return static_cast<uint8>(c) < 128; });
    if (ascii)
    {
        auto* copy = static_cast<char8*>(std::malloc(static_cast<size_t>(length) + 1));
        // The source needs no terminator, as one is added below, and with length 0 it is not read,
        // so it may be null.
        if (length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
        copy[length] = 0;
        value.adoptString8(copy);
        return true;
    }
    // A failed conversion leaves the 8-bit bytes in place: they must not pass for UTF-16.
    String wide = QmMedia::wideFromUtf8(bytes, length);
    if (!wide.isWideString()) return false;
    value.adoptString16(static_cast<char16*>(wide.pass()));
    return true;
}

namespace
{

// Tells about the stream as well as the value: after kOk, kSkip and kUnreadable the next entry
// starts at the current position, while after kUnsupported a second value must be read first.
enum class ValueRead
{
    kOk,
    kUnsupported, // a type or object kind without native form: a display text follows
    kSkip,        // an object that did not travel
    kUnreadable,  // bytes read in full that could not be made into a value
    kTruncated,   // bytes missing or not countable: the rest of the set is out of reach
};

// Serves a single call. It counts no references to stream, records or factory, so they must
// outlive it; the last two may be null.
class SetReader
{
public:
    SetReader(IBStream* stream, QmMedia::IVarnholdAttributeRecords* records, IHostClasses* factory)
        : streamer(stream, 0), stream(stream), records(records), factory(factory)
    {
    }

    // Stops at the first entry that fails, with the earlier ones already stored. A count of 0 or
    // below stores nothing and succeeds.
    bool readSet(QmMedia::PAttributes& set)
    {
        int32 count = 0;
        if (!streamer.readInt32(count)) return false;
        for (int32 index = 0; index < count; ++index)
            if (!readEntry(set)) return false;
        return true;
    }

private:
    bool readEntry(QmMedia::PAttributes& set)
    {
        std::string id;
        int64 flags = 0;
        // The sign is tested on all 64 bits, before the cast below keeps the low 32: flags of
        // 0x100000001 are stored as 1.
        if (!readText(streamer, id) || !streamer.readInt64(flags) || flags < 0) return false;
        const auto entryFlags = static_cast<uint32>(flags);
        FVariant value;
        // A removed entry has no value bytes, so readValue would eat the start of the next entry.
        // The empty value still records the id and flags.
        if (flags & QmMedia::IAttributes::kRemoved)
        {
            set.set(id.c_str(), value, entryFlags);
            return true;
        }
        switch (readValue(value))
        {
        case ValueRead::kOk:
            set.set(id.c_str(), value, entryFlags);
            return true;
        case ValueRead::kUnsupported:
            if (!readDisplayText(id.c_str(), value)) return false;
            set.set(id.c_str(), value, entryFlags);
            return true;
        // Success without storing: the set lacks this attribute, but its bytes are consumed and
        // the next entry can be read.
        case ValueRead::kSkip:
        case ValueRead::kUnreadable:
            return true;
        case ValueRead::kTruncated:
            return false;
        }
        return false;
    }

    ValueRead readValue(FVariant& value)
    {
        int16 type = 0;
        int8 kind = 0;
        if (!streamer.readInt16(type) || !streamer.readInt8(kind)) return ValueRead::kTruncated;
        // Objects go first because their kind picks the layout of the body; for other types a
        // nonzero kind means that a display text follows.
        if (type == FVariant::kObject) return readObject(kind, value);
        if (kind != 0) return ValueRead::kUnsupported;
        switch (type)
        {
        case FVariant::kInteger:
        {
            int64 number = 0;
            if (!streamer.readInt64(number)) return ValueRead::kTruncated;
            value.setInt(number);
            return ValueRead::kOk;
        }
        case FVariant::kFloat:
        {
            double number = 0;
            if (!streamer.readDouble(number)) return ValueRead::kTruncated;
            value.setFloat(number);
            return ValueRead::kOk;
        }
        case FVariant::kString8:
        case FVariant::kString16:
        {
            std::string text;
            if (!readText(streamer, text)) return ValueRead::kTruncated;
            // Text sent as 8-bit is kept unchecked, while text sent as UTF-16 is narrowed when it
            // can be: "Rock" comes back 8-bit, "Café" as UTF-16.
            if (type == FVariant::kString8)
                value.adoptString8(strdupOf(text));
            else if (!setOwnedUtf8Text(value, text.data(), static_cast<int32>(text.size())))
                return ValueRead::kUnreadable;
            return ValueRead::kOk;
        }
        default:
            return ValueRead::kUnsupported;
        }
    }

    static char8* strdupOf(const std::string& text)
    {
        auto* copy = static_cast<char8*>(std::malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }

    // The kind numbers must stay equal to those of ObjectKind in attributesetwriter.cpp.
    ValueRead readObject(int8 kind, FVariant& value)
    {
        switch (kind)
        {
        case 1:
        {
            // The object is not rebuilt; its streamed form is held in a memory stream that becomes
            // the value. That reads from the raw stream, so it has to begin exactly where the
            // streamer stopped.
            auto* memory = new MediumSerializer::MemoryStream;
            if (memory->read(stream) != kResultOk)
            {
                memory->release();
                return ValueRead::kTruncated;
            }
            value.setObject(static_cast<QmMedia::IStreamable*>(memory), true);
            return ValueRead::kOk;
        }
        case 2:
            return readPath(value);
        case 3:
            return readRational(value);
        case 4:
            return ValueRead::kSkip;
        default:
            return ValueRead::kUnsupported;
        }
    }

    ValueRead readPath(FVariant& value)
    {
        int8 kind = 0;
        std::string text;
        // The text is read whatever the kind, so that a refused path leaves the rest of
        // the set in step.
        if (!streamer.readInt8(kind) || !readText(streamer, text)) return ValueRead::kTruncated;
        if (kind < 0 || kind > 1) return ValueRead::kUnreadable;
        String wide = QmMedia::wideFromUtf8(text.data(), static_cast<int32>(text.size()));
        // A failed UTF-8 conversion can leave 8-bit text behind, and text16 below needs the wide
        // form.
        wide.toWideString(kCP_Utf8);
        if (factory)
        {
            void* made = nullptr;
            // A refusal by the factory is final: FNPath is used only when there is no factory.
            if (factory->createInstance(IPath::iid, &made) != kResultOk || !made)
                return ValueRead::kUnreadable;
            auto* path = static_cast<IPath*>(made);
            path->setFullText(wide.text16(), kind);
            value.setObject(path, true);
            return ValueRead::kOk;
        }
        FNPath* path = FNPath::fromNativePath(wide.text16(), static_cast<uint16>(kind));
        if (!path) return ValueRead::kUnreadable;
        value.setObject(static_cast<FUnknown*>(path->asInterface()), true);
        return ValueRead::kOk;
    }

    ValueRead readRational(FVariant& value)
    {
        int64 numerator = 0;
        int64 denominator = 0;
        // Both numbers are consumed before an object is made, so a refusal below leaves the stream
        // in step.
        if (!streamer.readInt64(numerator) || !streamer.readInt64(denominator)) return ValueRead::kTruncated;
        IRational* rational = nullptr;
        if (factory)
        {
            void* made = nullptr;
            if (factory->createInstance(IRational::iid, &made) != kResultOk || !made)
                return ValueRead::kUnreadable;
            rational = static_cast<IRational*>(made);
        }
        else
        {
            rational = new CmRational;
        }
        rational->set(numerator, denominator);
        value.setObject(rational, true);
        return ValueRead::kOk;
    }

    // The display text that follows a value without native form, made a value by the
    // attribute's converter.
    bool readDisplayText(const char8* id, FVariant& value)
    {
        FVariant text;
        // The second value must be readable as it stands; another kUnsupported is not followed,
        // which limits the nesting to one level.
        if (readValue(text) != ValueRead::kOk) return false;
        String wide;
        if (text.getString8())
            wide.assign(text.getString8());
        else if (text.getString16())
            wide.assign(text.getString16());
        else
            return false;
        wide.toWideString(kCP_Utf8);
        QmMedia::IAttributeRecord* record = records ? records->provideAttributeRecord(id) : nullptr;
        QmMedia::IAttributeValueConverter* converter = record ? record->getValueConverter() : nullptr;
        // With null records, or no converter for this id, readEntry gives up the whole set, so
        // null records suit only sets whose values have native form.
        return converter && converter->fromString(wide.text16(), value);
    }

    IBStreamer streamer;
    IBStream* stream;
    QmMedia::IVarnholdAttributeRecords* records;
    // Null selects FNPath and CmRational instead.
    IHostClasses* factory;
};

} // namespace

bool readAttributeSetInto(QmMedia::PAttributes& set, IBStream* stream,
                          QmMedia::IVarnholdAttributeRecords* records, IHostClasses* objectFactory)
{
    return stream && SetReader(stream, records, objectFactory).readSet(set);
}

QmMedia::PAttributes* readAttributeSet(IBStream* stream, QmMedia::IVarnholdAttributeRecords* records,
                                       IHostClasses* objectFactory)
{
    auto* set = new QmMedia::PAttributes;
    set->setSetFlags(QmMedia::PAttributes::kShareObjects);
    if (readAttributeSetInto(*set, stream, records, objectFactory)) return set;
    // Entries read before the failure go with the set, so the caller gets a set read to its end or
    // null.
    set->release();
    return nullptr;
}

} // namespace Quelmarsh::MediaIO
