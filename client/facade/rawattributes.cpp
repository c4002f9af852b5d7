/*
 * Condenses an attribute list into raw attributes on a target: the column names, the packed values
 * and, where there is one, the file path. The accessor's constructor walks the source once and
 * copies each usable value into its own list. packRawRow then reads that list through the
 * accessor's cursor, while the path and column text do not depend on where the cursor stands.
 */
#include "client/facade/rawattributes.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/attributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/utf8strings.h"
#include "media/model/ivarnholdattributerecords.h"

namespace Quelmarsh::Obrinet
{
namespace
{

// 8192 bytes of UTF-16.
constexpr int32 kPathTextUnits = 4096;

// Narrow text is taken as it stands and wide text is converted. False means the value holds
// neither or the conversion failed, and the caller then leaves the entry out.
bool utf8TextOf(const FVariant& value, std::string& text)
{
    if (const char8* narrow = value.getString8())
    {
        text = narrow;
        return true;
    }
    if (const char16* wide = value.getString16())
    {
        String converted(wide);
        if (!QmMedia::makeUtf8(converted)) return false;
        text = converted.text8();
        return true;
    }
    return false;
}

double realOf(const FVariant& value)
{
    return (value.getKind() & FVariant::kFloat) ? value.getFloat() : double(value.getInt());
}

// A float loses its fraction toward zero: 2.9 gives 2.
int64 integerOf(const FVariant& value)
{
    return (value.getKind() & FVariant::kFloat) ? int64(value.getFloat()) : value.getInt();
}

} // namespace

RawAttributesAccessor::RawAttributesAccessor(QmMedia::IAttributes& source,
                                             QmMedia::IVarnholdAttributeRecords& records)
{
    const int32 count = source.count();
    for (int32 index = 0; index < count; ++index)
    {
        uint32 entryFlags = 0;
        FVariant value;
        const char8* read = source.getAt(index, entryFlags, &value);
        // When getAt gives no name, nameAt may still supply one for the column text; the value
        // itself is not used.
        const char8* name = read ? read : source.nameAt(index);
        const std::string id = name ? name : "";
        if (!columns.empty()) columns += ", ";
        // Each source index adds one name, even where no value follows, so positions in the text
        // match the column numbers. A nameless second entry gives "a, Err_Idx_1, c".
        columns += id.empty() ? "Err_Idx_" + std::to_string(index) : id;
        if (id.empty() || !read) continue;

        auto* record = dynamic_cast<QmMedia::AttributeRecord*>(records.provideAttributeRecord(id.c_str()));
        if (!record) continue;
        // A url is never packed, so it needs no converter to give the path.
        if (record->getType() == QmMedia::kAttributeUrl)
        {
            // With several url attributes the last one that offers IPath wins.
            if (FUnknown* object = value.getObject())
                if (IPtr<IPath> found = owned(queryInterfaceOf<IPath>(object))) path = found;
            continue;
        }
        if (!record->getValueConverter()) continue;
        Offered entry;
        // The source index, not the place in the offered list: if entry 1 is skipped, the two
        // entries around it carry 0 and 2.
        entry.column = index;
        entry.id = id;
        entry.flags = entryFlags;
        switch (record->getType())
        {
        case QmMedia::kAttributeText:
            // This continue belongs to the for loop, so the entry is dropped before the push_back.
            if (!utf8TextOf(value, entry.text)) continue;
            entry.type = 0;
            break;
        case QmMedia::kAttributeInteger:
            entry.type = 1;
            entry.integer = integerOf(value);
            break;
        case QmMedia::kAttributeYesNo:
            entry.type = 2;
            // The value passes through the integer first, so a float of 0.5 counts as no.
            entry.integer = integerOf(value) != 0 ? 1 : 0;
            break;
        case QmMedia::kAttributeReal:
            entry.type = 3;
            entry.real = realOf(value);
            break;
        case QmMedia::kAttributeObject:
        {
            const auto& converter = record->getRawConverter();
            String text;
            // An object travels as the text its converter makes; without a converter, or if either
            // conversion fails, it is left out.
            if (!converter || !converter->toText(value, text) || !QmMedia::makeUtf8(text)) continue;
            entry.type = 6;
            entry.text = text.text8();
            break;
        }
        default:
            continue;
        }
        offered.push_back(std::move(entry));
    }
}

// True means that no entry is left, not that one was found. The cursor stops at the list's size,
// so further calls change nothing.
bool RawAttributesAccessor::next()
{
    if (current < offered.size()) ++current;
    return atEnd();
}

int64 RawAttributesAccessor::columnIndex()
{
    return atEnd() ? -1 : offered[current].column;
}

const char8* RawAttributesAccessor::attributeId()
{
    return atEnd() ? nullptr : offered[current].id.c_str();
}

int32 RawAttributesAccessor::attributeType()
{
    return atEnd() ? -1 : offered[current].type;
}

int64 RawAttributesAccessor::flags()
{
    return atEnd() ? 0 : offered[current].flags;
}

// The pointer leads into the entry's own string and is good only while the accessor lives. The
// count leaves out the closing zero; an entry of a type without text gives an empty string and 0.
const char8* RawAttributesAccessor::textValue(int32& byteCount)
{
    byteCount = 0;
    if (atEnd()) return nullptr;
    byteCount = int32(offered[current].text.size());
    return offered[current].text.c_str();
}

int64 RawAttributesAccessor::integerValue()
{
    return atEnd() ? 0 : offered[current].integer;
}

bool RawAttributesAccessor::boolValue()
{
    return !atEnd() && offered[current].integer != 0;
}

double RawAttributesAccessor::realValue()
{
    return atEnd() ? 0 : offered[current].real;
}

void addRawAttributes(QmMedia::IVarnholdAttributeRecords& records, QmMedia::IAttributes* source,
                      QmMedia::IAttributes* target)
{
    if (!source || !target) return;
    RawAttributesAccessor accessor(*source, records);
    IPtr<MediaIO::MediumSerializer::MemoryStream> data = owned(MediaIO::packRawRow(accessor));
    // An empty stream stands in when packing gives none, so RawData is set in either case.
    if (!data) data = owned(new MediaIO::MediumSerializer::MemoryStream);

    if (IPath* path = accessor.pathValue())
    {
        std::vector<char16> buffer(kPathTextUnits, 0);
        if (path->getFullText(buffer.data()) == kResultOk)
        {
            // Forces an end within the buffer, as the variant is given only a pointer and no
            // length.
            buffer.back() = 0;
            target->set("RawFilePath", FVariant(static_cast<const char16*>(buffer.data())), 0);
        }
    }
    target->set("RawColumns", FVariant(accessor.columnText().c_str()), 0);
    // take() gives up the local pointer's reference, so data must not be used after this.
    target->set("RawData", FVariant(static_cast<QmMedia::IStreamable*>(data.take()), true), 0);
}

} // namespace Quelmarsh::Obrinet
