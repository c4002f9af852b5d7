/*
 * Keeps a content library's announcement beyond the call that brought it: the constructor copies
 * the fields, and the view later lends them out without copying the texts again.
 */
#include "server/setuprecords.h"

namespace Quelmarsh::Zentrome
{

ContentArchiveImp::ContentArchiveImp(const ContentArchive& archive)
    : versionMajor(archive.versionMajor), versionMinor(archive.versionMinor),
      metaDataUpdateFlags(static_cast<uint64>(archive.metaDataUpdateFlags)), guid(archive.guid.raw),
      libraryPath(archive.libraryPath.raw), libraryName(archive.libraryName.raw),
      libraryFamilyName(archive.libraryFamilyName.raw), libraryManfacturer(archive.libraryManfacturer.raw),
      libraryBasePath(archive.libraryBasePath.raw), protocol(archive.protocol.raw)
{
}

// The text pointers hold only while this record lives and its texts stay unchanged, so whoever
// takes the view must be done with it before the record is altered or destroyed.
QmMedia::LibraryImportRecord ContentArchiveImp::view() const
{
    QmMedia::LibraryImportRecord record;
    record.versionMajor = versionMajor;
    record.versionMinor = versionMinor;
    record.metaDataUpdateFlags = metaDataUpdateFlags;
    record.guid = guid.c_str();
    record.libraryPath = libraryPath.c_str();
    record.libraryName = libraryName.c_str();
    record.libraryFamilyName = libraryFamilyName.c_str();
    record.libraryManfacturer = libraryManfacturer.c_str();
    record.libraryBasePath = libraryBasePath.c_str();
    record.protocol = protocol.c_str();
    return record;
}

} // namespace Quelmarsh::Zentrome
