#pragma once

#include "media/service/varnholdrecords.h"
#include "remote/dataobjects.h"

namespace Quelmarsh::Zentrome
{

// The content set-up calls of one client as its record keeps them until they are
// replayed. Texts are copies of the call's texts.

struct GroupDefine
{
    Core::String groupId;
    Core::String groupName;
};

struct TagGrouping
{
    Core::String groupId;
    Core::String attrId;
};

struct AttributeRegistration
{
    Core::String attrId;
    Core::String attrName;
    int32 attrType = 0;
    int16 precision = 0;
    int64 flags = 0;
};

// One archive file, registered or removed.
struct ArchiveFiles
{
    EncodedString uri;
};

// One content library announced for metadata import.
struct ContentArchiveImp
{
    explicit ContentArchiveImp(const ContentArchive& archive);

    // The form the media service's metadata import takes; it points into this record.
    QmMedia::LibraryImportRecord view() const;

    int32 versionMajor;
    int32 versionMinor;
    uint64 metaDataUpdateFlags;
    Core::String guid;
    Core::String libraryPath;
    Core::String libraryName;
    Core::String libraryFamilyName;
    Core::String libraryManfacturer;
    Core::String libraryBasePath;
    Core::String protocol;
};

struct FactoryScan
{
    EncodedString uri;
    uint64 flags = 0; // the include flags of the call
};

} // namespace Quelmarsh::Zentrome
