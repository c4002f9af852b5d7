/*
 * Turns each medium line handed over by the base parser into a proxy medium and collects the media
 * in one list. The base class's parse loop calls handleMedium for a line; there the values meet
 * their columns' records, go into the medium's attributes, and only then is the path worked out.
 * The list is made with the first medium and handed over by parse, so the parser owns it only in
 * between.
 */
#include "media/content/documents/medialistparser.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"
#include "media/model/proxymedium.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char8* kTempPathString = "TempPathString";
constexpr uint32 kTempPathFlags = 9;
constexpr uint32 kFileNameFlags = 8;

bool isFolderMedium(IAttributes& attributes)
{
    FVariant mediaType;
    if (attributes.get("MediaType", mediaType) != kResultOk) return false;
    String text(mediaType);
    return !text.isEmpty() && text.compare(ConstString("Folder")) == 0;
}

// Stores one column's value by its record's type.
void storeValue(IAttributes& attributes, AttrRaw& raw)
{
    IAttributeRecord* record = raw.record.get();
    if (!record || raw.value.isEmpty()) return;
    const uint32 flags = static_cast<uint32>(raw.flags);
    switch (record->getType())
    {
    // The url text is parked under a temporary name, because whether it means a file or a folder
    // depends on "MediaType", which may stand in a later column.
    case kAttributeUrl:
        attributes.set(kTempPathString, raw.value, kTempPathFlags);
        break;
    case kAttributeObject:
        if (IAttributeValueConverter* converter = record->getValueConverter())
        {
            String text(raw.value);
            FVariant converted;
            if (converter->fromString(text.text16(), converted))
                attributes.set(record->getName(), converted, flags);
        }
        break;
    case kAttributeText:
    case kAttributeInteger:
    case kAttributeYesNo:
    case kAttributeReal:
        attributes.set(record->getName(), raw.value, flags);
        break;
    // Depth values end here and are not stored.
    default:
        break;
    }
}

// "FilePath" and "FileName" from the url column's text; the text itself goes.
void derivePath(ProxyMedium& medium, IAttributes& attributes)
{
    FVariant pathText;
    if (attributes.get(kTempPathString, pathText) != kResultOk) return;
    String text(pathText);
    const uint16 kind = isFolderMedium(attributes) ? kPathFolder : kPathFile;
    FNPath* path = FNPath::fromNativePath(text.isEmpty() ? u"" : text.text16(), kind);
    // Removed before the null check, so the temporary attribute goes even when no path can be
    // made.
    attributes.remove(kTempPathString);
    if (!path) return;

    String name(path->getName());
    name.toWideString();
    attributes.set("FileName", FVariant(name.isEmpty() ? u"" : name.text16()), kFileNameFlags);
    // Setting the medium's path stores it under "FilePath" with flags 10.
    medium.setPath(path->asInterface());
    path->release();
}

} // namespace

MediaListParser::MediaListParser(IBStream* stream, IAttributeWriteAccess* access)
    : MediaListParserCommon(stream, access, false)
{
}

MediaListParser::~MediaListParser()
{
    // Only a list that parse did not hand over is still here, for instance after a failed
    // document.
    if (media) media->release();
}

ITList<IMedium>* MediaListParser::parse()
{
    if (!parseDocument() || !media) return nullptr;
    return std::exchange(media, nullptr);
}

bool MediaListParser::handleMedium(const std::shared_ptr<RawValueList>& values)
{
    ProxyMedium* medium = ProxyMedium::create();
    IAttributes* attributes = medium->getAttributes();
    const auto& records = getColumnRecords();
    for (size_t column = 0; column < values->size(); ++column)
    {
        AttrRaw& raw = *(*values)[column];
        // A column without a record gets an empty one, which storeValue passes over.
        raw.record = column < records.size() ? records[column] : IPtr<IAttributeRecord>();
        if (attributes) storeValue(*attributes, raw);
    }
    if (attributes) derivePath(*medium, *attributes);

    if (!media) media = new ListAdapter<IMedium>;
    media->addItem(medium);
    // Gives back the reference from create; the medium is now left to the list.
    medium->release();
    return true;
}

} // namespace Quelmarsh::QmMedia
