/*
 * Swaps the three path references through replaceHeld, which needs the full IPath type to call
 * addRef and release.
 */
#include "media/model/filesystemchangeitem.h"

#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::QmMedia
{

void FileSystemChangeItem::setPath(IPath* value)
{
    replaceHeld(path, value);
}

void FileSystemChangeItem::setOldPath(IPath* value)
{
    replaceHeld(oldPath, value);
}

void FileSystemChangeItem::setWatchedPath(IPath* value)
{
    replaceHeld(watchedPath, value);
}

FileSystemChangeItem::~FileSystemChangeItem()
{
    // Null releases a path still held and returns early for an empty field.
    replaceHeld(watchedPath, static_cast<IPath*>(nullptr));
    replaceHeld(oldPath, static_cast<IPath*>(nullptr));
    replaceHeld(path, static_cast<IPath*>(nullptr));
}

} // namespace Quelmarsh::QmMedia
