#pragma once

#include "base/ftypes.h"

#include <functional>

namespace Quelmarsh
{
class CmObject;
}

namespace Quelmarsh::QmMedia::MediaService
{

// An object-archive file of the preferences folder that is replaced through a new copy
// and kept as a backup while the copy takes its place, so that a failed write or a
// crash between the steps leaves a readable file behind.
struct ObjectFileWithBackup
{
    const char16* name;
    const char16* newName;
    const char16* backupName;

    enum class Source
    {
        kFile,
        kBackup,
        kNone,
    };

    // Writes the new copy; only when that worked the file becomes the backup, the copy
    // becomes the file and the backup goes. False, with every file as it was, when the
    // copy could not be written.
    bool save(CmObject* object) const;
    // Reads the file. When that fails the file goes and the backup is read; a backup
    // that reads becomes the file, one that does not goes too. read answers whether
    // the named file was read whole.
    Source load(const std::function<bool(const char16* name)>& read) const;
};

} // namespace Quelmarsh::QmMedia::MediaService
