/*
 * Works out where a raw imported entry lies: its path, its database URL and its file name as an
 * attribute value. make searches the entry's values for a path and a type, builds a file or folder
 * path from them, and takes the URL and name from that path. Without a usable path the URL stays
 * unset and the file name is empty, but the name value still exists.
 */
#include "media/database/rawentrylocation.h"

#include "media/database/importdocument.h"

#include <cstring>
#include <optional>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The value's text in UTF-8, or nothing for a value that holds no text.
std::optional<std::string> utf8Text(const FVariant& value)
{
    if (const char8* text = value.getString8()) return std::string(text);
    if (const char16* text = value.getString16())
    {
        String wide(text);
        wide.toMultiByte(65001);
        return std::string(wide.text8());
    }
    return std::nullopt;
}

// Records match by identity or by name, so two record objects of the same name count as one
// attribute. A missing record on either side never matches.
bool isRecord(const AttrRaw& value, IAttributeRecord* record)
{
    if (!record || !value.record) return false;
    return value.record.get() == record || std::strcmp(value.record->getName(), record->getName()) == 0;
}

} // namespace

RawEntryLocation RawEntryLocation::make(MediaUrlVolumes* database, const RawValueList& entry,
                                        IAttributeRecord* typeRecord, IAttributeRecord* fileNameRecord,
                                        FPath* within)
{
    RawEntryLocation location(database);
    std::optional<std::string> pathText;
    std::optional<std::string> typeText;
    for (const auto& value : entry)
    {
        if (pathText && typeText) break;
        if (!value) continue;
        // The first URL value that holds text wins; one without text leaves pathText unset, so a
        // later one can still supply it.
        if (!pathText && value->record && value->record->getType() == kAttributeUrl)
            pathText = utf8Text(value->value);
        else if (!typeText && isRecord(*value, typeRecord))
            typeText = utf8Text(value->value);
    }

    std::string name;
    if (pathText)
    {
        // Only the exact text "Folder" makes a folder path; a missing or different type gives a
        // file path.
        const bool folder = typeText && *typeText == "Folder";
        location.path = owned(folder ? FNPath::newFolderFromUtf8(*pathText) : FNPath::newFromUtf8(*pathText));
        if (location.path)
        {
            location.outside = within && !liesInRoot(within, location.path.get());
            // setPath may create a volume record, so a path outside the given root must not reach
            // it.
            if (!location.outside) location.url.setPath(location.path.get());
            String nameText(location.path->getName());
            nameText.toMultiByte(65001);
            name = nameText.text8();
        }
    }

    location.fileName = std::make_shared<AttrRaw>();
    location.fileName->record = fileNameRecord;
    location.fileName->flags = kFileNameFlags;
    // name ends with this call, so the value gets a heap copy of its own.
    location.fileName->value.adoptString8(strdup(name.c_str()));
    return location;
}

} // namespace Quelmarsh::QmMedia::MediaService
