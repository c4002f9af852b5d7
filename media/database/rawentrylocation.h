#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/documents/medialistvalues.h"
#include "media/database/mediaurl.h"

#include <memory>

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrlVolumes;

// Where one raw media-list entry lands in a database: its native path, its media URL
// there, and the raw value of its file-name column.
struct RawEntryLocation
{
    // The file-name value holds its text as 8-bit UTF-8: a raw 8-bit text.
    static constexpr uint16 kRawTextType = FVariant::kString8;
    // The value flags of the file-name value, as the media-list reader gives its own.
    static constexpr int64 kFileNameFlags = 8;

    explicit RawEntryLocation(MediaUrlVolumes* database) : url(database) {}

    // Reads the entry's url-type value as the path and the value of typeRecord as its
    // type, stopping after both; the path is a folder when the type is exactly
    // "Folder". The file-name value gets fileNameRecord, the path's name and the value
    // flags kFileNameFlags. An entry
    // without a path gets no path, an empty URL and an empty name.
    // With within, a path that lies outside it is marked outside and gets no URL (so
    // no volume record is made for it).
    static RawEntryLocation make(MediaUrlVolumes* database, const RawValueList& entry,
                                 IAttributeRecord* typeRecord, IAttributeRecord* fileNameRecord,
                                 FPath* within = nullptr);

    IPtr<FNPath> path;
    bool outside = false;
    MediaUrl url;
    std::shared_ptr<AttrRaw> fileName;
};

} // namespace Quelmarsh::QmMedia::MediaService
