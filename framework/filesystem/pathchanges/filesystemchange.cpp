/*
 * Holds the paths of one change for as long as the change lives, and gives back its references to
 * them at the end.
 */
#include "framework/filesystem/pathchanges/filesystemchange.h"

#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh
{

MetaClass FileSystemChange::metaClassRecord("FileSystemChange", &createCmObject<FileSystemChange>, nullptr,
                                            &CmObject::metaClassRecord);

FileSystemChange::FileSystemChange(int32 kind, FNPath* path, FNPath* oldPath, FNPath* newPath)
    : kind(kind), path(path), oldPath(oldPath), newPath(newPath)
{
    if (path) path->addRef();
}

FileSystemChange::~FileSystemChange()
{
    // Releases all three alike, so each non-null pointer must stand for one reference.
    for (FNPath* held : {path, oldPath, newPath})
        if (held) held->release();
}

} // namespace Quelmarsh
