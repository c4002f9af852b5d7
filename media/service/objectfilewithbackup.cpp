/*
 * Swaps a freshly written archive into place by renames and, on reading, falls back to the backup
 * that an interrupted swap leaves behind.
 */
#include "media/service/objectfilewithbackup.h"

#include "framework/streams/fnewarchive.h"

namespace Quelmarsh::QmMedia::MediaService
{

bool ObjectFileWithBackup::save(CmObject* object) const
{
    if (!FNewArchive::saveObjectFile(newName, object)) return false;
    // Between this rename and the next no file bears the main name; after a crash here, load finds
    // the backup.
    FNewArchive::renameFile(name, backupName);
    FNewArchive::renameFile(newName, name);
    FNewArchive::removeFile(backupName);
    return true;
}

ObjectFileWithBackup::Source ObjectFileWithBackup::load(const std::function<bool(const char16*)>& read) const
{
    if (read(name)) return Source::kFile;
    FNewArchive::removeFile(name);
    if (read(backupName))
    {
        FNewArchive::renameFile(backupName, name);
        return Source::kBackup;
    }
    FNewArchive::removeFile(backupName);
    return Source::kNone;
}

} // namespace Quelmarsh::QmMedia::MediaService
