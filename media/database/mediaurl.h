#pragma once

#include "base/fstring.h"

#include <string>

namespace Quelmarsh
{
class FNPath;
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrlVolumes;

// The form in which a media database stores a path: relative to the root of the
// volume it lies on, behind the database's number for that volume,
//   "file://" + number in lower-case hexadecimal + "/" + the path below the root,
// "file://%x" for the root itself. Content inside archives keeps its archive URL, the
// archive counting as the volume. Also the depth of a row and the LIKE and GLOB
// patterns of the rows below a URL. Texts are UTF-8 and compare byte for byte.
//
// A plain value; the database is borrowed and must outlive the URL.
class MediaUrl
{
public:
    static constexpr int32 kNoVolume = -1;

    explicit MediaUrl(MediaUrlVolumes* database);
    MediaUrl(FPath* path, MediaUrlVolumes* database);
    // The text as it is, without volume.
    MediaUrl(const char8* utf8, MediaUrlVolumes* database);
    MediaUrl(const char16* text, MediaUrlVolumes* database);

    // The URL of the path, its volume record found or created through the database.
    // When no record can be had the text stays as it was. A text not beginning with
    // "/" (and not inside an archive) is its own URL, without volume. Null changes
    // nothing.
    void setPath(FPath* path);

    const std::string& getText() const { return text; }
    String toString() const;
    int32 getVolumeId() const { return volumeId; }
    // "/" characters of the text minus 2; -2 for an empty text.
    int32 getDepth() const;
    bool isFileUrl() const;

    // The volume of a file URL from its number, of an archive URL from its key; true
    // when a volume id was set.
    bool parseVolumeId();
    // The hexadecimal number between "file://" and the next "/"; false for none.
    bool parseFileVolumeId();
    // The database's record of the archive key (scheme and the 32 characters after it).
    bool findArchiveVolume();

    // A new native path of the given kind for the caller, or null when the URL names
    // no known volume.
    FNPath* toPath(uint16 kind);

    // With the flag and a non-empty text: the LIKE pattern of the rows below the URL,
    // "\", "%" and "_" escaped with "\" (bind it with ESCAPE '\'), then "/%" ("%"
    // after a closing "/").
    void appendLikeChildren(bool children);
    // The GLOB pattern that reads the text literally ("[", "]", "*" and "?" each in
    // brackets); with the flag, "/*" appended ("*" after a closing "/").
    void toGlobChildren(bool children);

private:
    void setArchivePath(FPath* path, const std::string& pathText);
    // The text after "file://" up to the next "/" (or the end).
    std::string_view fileVolumeText() const;

    MediaUrlVolumes* database;
    int32 volumeId = kNoVolume;
    std::string text;
};

} // namespace Quelmarsh::QmMedia::MediaService
