#pragma once

#include "base/ftypes.h"
#include "media/model/iuserattribute.h"

namespace Quelmarsh::QmMedia
{

// The content library that importMetaData imports. The texts are the caller's; the
// record only points at them for the length of the call.
struct LibraryImportRecord
{
    // Bits of metaDataUpdateFlags.
    static constexpr uint64 kImportAgain = 0x1;          // even when this run imported it already
    static constexpr uint64 kArchiveContentUpdate = 0x2; // the library asks for an archive update

    int32 versionMajor = 0;
    int32 versionMinor = 0;
    uint64 metaDataUpdateFlags = 0;
    const char8* guid = nullptr; // 32 hex digits
    const char8* libraryPath = nullptr;
    const char8* libraryName = nullptr;
    const char8* libraryFamilyName = nullptr;
    const char8* libraryManfacturer = nullptr;
    const char8* libraryBasePath = nullptr; // the content root of the library
    const char8* protocol = nullptr;        // "qyxsound", "vexmere" or "archive"
};

// What parseUserAttributeId fills and prepareNewUserAttribute reads: the display name,
// the id, the kind (UserAttributeKind) and the number after "UserNum" (kept in the
// precision field). The same record the attribute registry makes user attributes from.
using UserAttributeDescription = UserAttributeInfo;

// The bits of a content update (scheduleContentUpdate): what to look at again.
enum ContentUpdate : int32
{
    kContentUpdateNone = 0,
    kContentUpdateArchives = 2,
    kContentUpdateFileSystem = 4,
};

} // namespace Quelmarsh::QmMedia
