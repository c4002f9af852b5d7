/*
 * Copies one observer change into a FileSysChange record and hands it to the adapted listener
 * within the same call.
 */
#include "media/service/scanning/filesystemlisteneradapter.h"

#include "base/iptr.h"
#include "framework/filesystem/pathchanges/filesystemchange.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/service/ifilesyslistener.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The path's interface with a reference for the holder, or null.
IPtr<IPath> heldInterface(FNPath* path)
{
    return path ? IPtr<IPath>(path->asInterface()) : IPtr<IPath>();
}

} // namespace

void FileSystemListenerAdapter::onPathChanged(FileSystemChange* change)
{
    if (!change || !listener) return;
    // These pointers hold references until the function returns, so the paths stay alive through
    // the listener's call.
    const IPtr<IPath> path = heldInterface(change->getNewPath());
    const IPtr<IPath> oldPath = heldInterface(change->getOldPath());
    const IPtr<IPath> watchedPath = heldInterface(change->getPath());
    const int32 kind = change->getKind();

    FileSysChange record;
    record.path = path;
    record.oldPath = oldPath;
    record.watchedPath = watchedPath;
    // The kind is passed on only from kAdded to kMoved inclusive; other values reach the listener
    // as kNone.
    record.kind =
        kind >= FileSysChange::kAdded && kind <= FileSysChange::kMoved ? kind : FileSysChange::kNone;
    listener->onFileSysChange(record);
}

} // namespace Quelmarsh::QmMedia::MediaService
