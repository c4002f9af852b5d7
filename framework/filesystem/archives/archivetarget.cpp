/*
 * Resolves an archive path once and holds both results until destruction.
 */
#include "framework/filesystem/archives/archivetarget.h"

#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh
{

ArchiveTarget::ArchiveTarget(FPath* path)
{
    archive = FArchiveManager::isArchivePath(path);
    if (!archive) return;
    // The inner path is fetched only when the file system opened; otherwise isArchive stays true
    // while isResolved is false.
    system = FArchiveManager::instance()->resolve(path, true);
    if (system) inner = FArchiveManager::innerPath(path);
}

ArchiveTarget::~ArchiveTarget()
{
    if (inner) inner->release();
    if (system) system->release();
}

} // namespace Quelmarsh
