/*
 * Moves lists of media through XML and a binary stream, and rebuilds each medium on reading as a
 * proxy over its attribute set. XML writing borrows the media's own sets where it can, changes
 * their flags for the time of writing and then restores them. Binary reading turns a raw file path
 * into a path object and unpacks a packed row by a column list from the same or an earlier set.
 * That list lives across the loop, so the order of the sets matters.
 */
#include "media/model/io/medialistserializer.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ihostclasses.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/attributecopy.h"
#include "media/model/imedium.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/packedrows.h"
#include "media/model/io/textsplit.h"
#include "media/model/io/wirevalues.h"
#include "media/model/io/xmllistdocument.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"

#include <string>
#include <vector>

namespace Quelmarsh::MediaIO
{

namespace
{

constexpr const char8* kMediaList = "media";
constexpr const char8* kRawFilePath = "RawFilePath";
constexpr const char8* kRawColumns = "RawColumns";
constexpr const char8* kRawData = "RawData";

using Columns = std::vector<QmMedia::IAttributeRecord*>;

// The set of a medium as a PAttributes: its own, or a copy kept in copies.
QmMedia::PAttributes* storableSet(QmMedia::IMedium* medium, std::vector<IPtr<QmMedia::PAttributes>>& copies)
{
    QmMedia::IAttributes* set = medium ? medium->getAttributes() : nullptr;
    if (!set) return nullptr;
    if (QmMedia::PAttributes* own = QmMedia::PAttributes::fromInterface(set)) return own;
    auto copy = owned(new QmMedia::PAttributes);
    QmMedia::copyAttributesTo(set, copy.get(), true);
    // The caller's vector shares ownership, which keeps the copy alive behind the bare pointer
    // returned here.
    copies.push_back(copy);
    return copy.get();
}

// Uses up one reference to the set: both callers pass one they own and do not release it
// afterwards.
void appendProxy(QmMedia::ListAdapter<QmMedia::IMedium>& list, QmMedia::PAttributes* set)
{
    QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
    list.addItem(proxy);
    proxy->release();
}

bool textOf(QmMedia::IAttributes& set, const char8* id, String& text)
{
    FVariant value;
    if (set.get(id, value) != kResultOk) return false;
    if (value.getString8())
        text.assign(value.getString8());
    else if (value.getString16())
        text.assign(value.getString16());
    else
        return false;
    return true;
}

// The database names its columns as SQL quoted identifiers ("MediaType"); a name in
// double quotes is read back without them, a doubled quote inside as one.
std::string unquotedIdentifier(const std::string& name)
{
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
    std::string plain;
    // The bounds leave out the outer quotes. For the six characters "a""b" the loop adds a, adds
    // one quote at index 2 and skips index 3, then adds b, giving a"b.
    for (size_t index = 1; index + 1 < name.size(); ++index)
    {
        plain += name[index];
        if (name[index] == '"' && name[index + 1] == '"') ++index;
    }
    return plain;
}

// Packed values name their column by index, so a name without a record keeps its place as a null
// slot. With a provider, "id,title" gives null at 0 and the provider's answer for title at 1.
Columns resolveColumns(const std::string& names, QmMedia::IVarnholdAttributeRecords* records)
{
    Columns columns;
    for (const std::string& piece : splitText(names, ",", false))
    {
        const std::string name = unquotedIdentifier(trimText(piece));
        const bool recordless = name.starts_with("f_") || name == "id" || name == "depth";
        columns.push_back(recordless || !records ? nullptr : records->provideAttributeRecord(name.c_str()));
    }
    return columns;
}

// Replaces the raw path text by a path object under "FilePath". If no path can be made from the
// text, the raw entry is still removed and "FilePath" is left alone.
void replaceRawFilePath(QmMedia::PAttributes& set)
{
    String text;
    if (!textOf(set, kRawFilePath, text)) return;
    text.toWideString(kCP_Utf8);
    if (FNPath* path = FNPath::fromNativePath(text.text16(), kPathFile))
    {
        FVariant value(static_cast<FUnknown*>(path->asInterface()), true);
        set.set("FilePath", value, 0);
    }
    set.remove(kRawFilePath);
}

// Unpacks the row into the set; false when the set is to be dropped.
bool unpackRow(QmMedia::PAttributes& set, const Columns& columns)
{
    FVariant data;
    set.get(kRawData, data);
    auto* stream = castToObject<FMemoryStream>(data.getObject());
    if (!stream || columns.empty()) return false;
    stream->rewind();
    // What decoded before a damaged record stays.
    unpackRawData(*stream, set, columns);
    // The extra flag applies to these two removals only; the set lives on in a proxy, so its
    // earlier flags must return.
    const uint32 flags = set.getSetFlags();
    set.setSetFlags(flags | QmMedia::PAttributes::kRemoveForReal);
    set.remove(kRawColumns);
    set.remove(kRawData);
    set.setSetFlags(flags);
    return true;
}

} // namespace

MediaListSerializer::MediaListSerializer(IHostClasses* factory) : objectFactory(factory)
{
    if (objectFactory) objectFactory->addRef();
}

MediaListSerializer::~MediaListSerializer()
{
    if (objectFactory) objectFactory->release();
}

tresult MediaListSerializer::toXml(QmMedia::ITConstList<QmMedia::IMedium>* media, IString* out)
{
    // Declared before the root so that the copies outlive it: locals are destroyed in reverse
    // order.
    std::vector<IPtr<QmMedia::PAttributes>> copies;
    std::vector<std::pair<QmMedia::PAttributes*, uint32>> touched;
    auto root = owned(new FAttributes);
    for (int32 i = 0; media && i < media->size(); ++i)
    {
        QmMedia::PAttributes* set = storableSet(media->at(i), copies);
        if (!set) continue;
        touched.emplace_back(set, set->getSetFlags());
        set->setSetFlags(set->getSetFlags() | QmMedia::PAttributes::kWriteTransient);
        root->addToObjectList(kMediaList, set, false);
    }
    const tresult result = writeListDocument(*root, out);
    // Undone backwards because one set may be listed twice. If it starts with flags 0, the first
    // visit saves 0 and the second saves the transient flag; in reverse, the 0 is written last.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it)
        it->first->setSetFlags(it->second);
    return result;
}

QmMedia::ITList<QmMedia::IMedium>* MediaListSerializer::fromXml(const char8* text)
{
    auto root = owned(new FAttributes);
    if (!readListDocument(text, *root)) return nullptr;
    auto* list = new QmMedia::ListAdapter<QmMedia::IMedium>;
    const uint32 count = root->listCount(kMediaList);
    root->rewindListCursor(kMediaList);
    for (uint32 i = 0; i < count; ++i)
    {
        CmObject* object = root->getNextListObject(kMediaList);
        // The loop runs on the count, so an empty slot is passed over and does not end the list.
        if (!object) continue;
        if (object->isTypeOf(QmMedia::PAttributes::getFClassID(), true))
            appendProxy(*list, static_cast<QmMedia::PAttributes*>(object));
        else
            object->release();
    }
    return list;
}

tresult MediaListSerializer::writeBinary(QmMedia::ITConstList<QmMedia::IMedium>* media, IBStream* stream)
{
    if (!stream) return kResultFalse;
    std::vector<QmMedia::IAttributes*> sets;
    for (int32 i = 0; media && i < media->size(); ++i)
        if (QmMedia::IMedium* medium = media->at(i); medium && medium->getAttributes())
            sets.push_back(medium->getAttributes());
    if (!writeRawCount(*stream, static_cast<int32>(sets.size()))) return kResultFalse;
    for (QmMedia::IAttributes* set : sets)
        if (!writeAttributeSet(set, stream, records)) return kResultFalse;
    return kResultOk;
}

QmMedia::ITList<QmMedia::IMedium>* MediaListSerializer::readBinary(IBStream* stream)
{
    int32 count = 0;
    if (!stream || !readRawCount(*stream, count)) return nullptr;
    auto* list = new QmMedia::ListAdapter<QmMedia::IMedium>;
    // Kept across passes, so that rows with data but no column names use the list resolved last.
    Columns columns;
    for (int32 i = 0; i < count; ++i)
    {
        auto set = owned(new QmMedia::PAttributes);
        set->setSetFlags(QmMedia::PAttributes::kShareObjects);
        // A set that does not read leaves the stream out of step: what follows is lost.
        if (!readAttributeSetInto(*set, stream, records, objectFactory)) break;
        replaceRawFilePath(*set);

        const bool hasColumns = set->contains(kRawColumns);
        const bool hasData = set->contains(kRawData);
        if (hasColumns)
        {
            if (!hasData) continue;
            String names;
            textOf(*set, kRawColumns, names);
            names.toMultiByte(kCP_Utf8);
            columns = resolveColumns(names.text8(), records);
        }
        if (hasData && !unpackRow(*set, columns)) continue;
        // A set with neither names nor data comes here as read. take() gives up the owned
        // pointer's reference, which would otherwise be released at the end of the pass.
        appendProxy(*list, set.take());
    }
    return list;
}

} // namespace Quelmarsh::MediaIO
