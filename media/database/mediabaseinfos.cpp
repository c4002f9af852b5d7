/*
 * Value objects for stored files, folders and scan states, each ordered by its path alone. Each
 * owns one counted reference to its path and releases it on destruction. The compare methods share
 * comparePaths, so dates, depths and states play no part in the order.
 */
#include "media/database/mediabaseinfos.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// A missing path sorts before a present one: null against a path gives -1, the reverse 1, two
// nulls 0.
int32 comparePaths(const FPath* a, const FPath* b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return a->compare(b);
}

} // namespace

MediaBaseFileInfo::MediaBaseFileInfo(FNPath* path, uint64 modificationDate, int32 depth, bool isFolder,
                                     bool writeProtected, const String& scanState, MediaDataBase* database)
    : path(path), modificationDate(modificationDate), depth(depth), folder(isFolder),
      writeProtected(writeProtected), scanState(scanState), database(database)
{
}

MediaBaseFileInfo::~MediaBaseFileInfo()
{
    if (path) path->release();
}

MediaBaseFileInfo* MediaBaseFileInfo::clone() const
{
    // The constructor takes over a reference without counting it, so this one is for the copy;
    // without it both destructors would release the same reference.
    if (path) path->addRef();
    return new MediaBaseFileInfo(path, modificationDate, depth, folder, writeProtected, scanState, database);
}

int32 MediaBaseFileInfo::compare(const CmObject* other) const
{
    // A null or foreign object fails the cast, so -1 does not by itself mean a smaller path.
    const auto* info = dynamic_cast<const MediaBaseFileInfo*>(other);
    return info ? comparePaths(path, info->path) : -1;
}

bool MediaBaseFolderInfo::isTypeOf(const char8* name, bool askBaseClass) const
{
    if (!name) return false;
    if (classNamesEqual(name, kClassName)) return true;
    return askBaseClass && CmObject::isTypeOf(name, true);
}

MediaBaseFolderInfo::MediaBaseFolderInfo(FPath* source)
{
    // For a null source the path stays null, which compare and the destructor both accept.
    if (source) FNPath::fromInterface(path, source->asInterface());
    files.setOwnership(CmContainer::kShared);
    subFolders.setOwnership(CmContainer::kShared);
}

MediaBaseFolderInfo::~MediaBaseFolderInfo()
{
    files.removeAll();
    subFolders.removeAll();
    if (path) path->release();
}

int32 MediaBaseFolderInfo::compare(const CmObject* other) const
{
    const auto* info = dynamic_cast<const MediaBaseFolderInfo*>(other);
    return info ? comparePaths(path, info->path) : -1;
}

} // namespace Quelmarsh::QmMedia::MediaService

namespace Quelmarsh::QmMedia
{

bool MediaBaseScanStateInfo::isTypeOf(const char8* name, bool askBaseClass) const
{
    // With askBaseClass false only the exact class name matches, which isA(name) relies on.
    if (!name) return false;
    if (classNamesEqual(name, kClassName)) return true;
    return askBaseClass && CmObject::isTypeOf(name, true);
}

MediaBaseScanStateInfo::MediaBaseScanStateInfo(FNPath* path, const String& scanState, int32 depth)
    : path(path), scanState(scanState), depth(depth)
{
}

MediaBaseScanStateInfo::~MediaBaseScanStateInfo()
{
    if (path) path->release();
}

MediaBaseScanStateInfo* MediaBaseScanStateInfo::clone() const
{
    if (path) path->addRef();
    return new MediaBaseScanStateInfo(path, scanState, depth);
}

int32 MediaBaseScanStateInfo::compare(const CmObject* other) const
{
    const auto* info = dynamic_cast<const MediaBaseScanStateInfo*>(other);
    return info ? MediaService::comparePaths(path, info->path) : -1;
}

} // namespace Quelmarsh::QmMedia
