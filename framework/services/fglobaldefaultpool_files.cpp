// The files of the process-wide settings pool in the preferences folder.
#include "cm/cmbufferpool.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fbufferedstream.h"

namespace Quelmarsh
{

namespace
{

constexpr const char16* kGroupFolder = u"Defaults";
constexpr const char16* kBackupFolder = u"Defaults (Backup)";
constexpr const char16* kSingleFile = u"Defaults";
constexpr const char8* kRoot = "Defaults";
constexpr const char8* kAutoSaverRoot = "AutoSaver";
constexpr int32 kReadMode = 5;
constexpr int32 kWriteMode = 2 | NativeFiles::kOpenOwnerOnly;

// Holds one reference for the scope; null when the folder is unknown.
class PathRef
{
public:
    // Takes over the caller's reference without adding one, and the destructor gives it back; a
    // copy would release the same path twice, hence no copying.
    explicit PathRef(FNPath* path) : path(path) {}
    ~PathRef()
    {
        if (path) path->release();
    }
    PathRef(const PathRef&) = delete;
    PathRef& operator=(const PathRef&) = delete;
    FNPath* get() const { return path; }

private:
    FNPath* path;
};

// The paths below answer null in a process that knows no preferences folder.
FNPath* folderPath(const char16* name)
{
    return FNPath::inKnownDefaultFolder(name, FNPath::kPreferencesFolder, kPathFolder);
}

// A file of the group folder; name without extension.
FNPath* groupFolderFile(const String& name, const char16* extension = u".xml")
{
    String fileName(name);
    fileName.append(extension);
    return FNPath::inKnownDefaultFolder(fileName.text16(), FNPath::kPreferencesFolder, kPathFile, kGroupFolder);
}

FNFileSystem& files()
{
    return *FNFileSystem::instance();
}

bool makePrivateFolder(FNPath* folder)
{
    // A folder that is already there is accepted as it stands; only a missing one is made with the
    // private mode. A null path answers false.
    return folder && (files().folderExists(folder) || files().createPrivateFolder(folder));
}

// The group folder made, or false with a log line when the preferences folder is unknown.
bool makeGroupFolder(const PathRef& folder, const char8* operation)
{
    if (!folder.get()) FNPath::logUnknownDefaultFolder(operation, FNPath::kPreferencesFolder, kGroupFolder);
    return makePrivateFolder(folder.get());
}

// Written as "<name>.new" and renamed over "<name>.xml", so that the previous file
// stays whole until the new one is.
bool writeGroupFolderFile(const String& name, const char8* root, FAttributes& list)
{
    PathRef fresh(groupFolderFile(name, u".new"));
    if (!fresh.get()) return false;
    FStream* file = files().openWriteStream(fresh.get(), kWriteMode);
    if (!file) return false;
    auto* buffered = new FBufferedStream(file, FXmlArchive::kFileBufferSize, true, &CmBufferPool::global());
    bool written = false;
    {
        // The inner block ends the archive before the flush, so that whatever it writes up to its
        // end still reaches the file.
        FXmlArchive archive(buffered, FXmlArchive::kWriting);
        written = archive.write(root, list);
    }
    buffered->flush();
    // Asked after the flush, because a failure such as a full disk may show only when the buffered
    // bytes reach the file.
    written = written && buffered->isOk();
    buffered->release();
    files().closeStream(file);
    String finalName(name);
    finalName.append(u".xml");
    // rename takes only the new file name, so the file stays in its folder. If writing or renaming
    // fails, the .new file is removed below.
    if (written && files().rename(fresh.get(), finalName.text16())) return true;
    files().removeFile(fresh.get());
    return false;
}

// Reads the file of the group folder into the object; false when it is missing or
// does not read.
bool readGroupFolderFile(const String& name, const char8* root, CmObject* object)
{
    PathRef path(groupFolderFile(name));
    if (!path.get() || !files().exists(path.get())) return false;
    FStream* stream = files().openReadStream(path.get(), kReadMode);
    if (!stream) return false;
    const bool read = FXmlArchive::loadFromStream(stream, root, object);
    files().closeStream(stream);
    return read;
}

} // namespace

FDefaults* FGlobalDefaultPool::loadGroup(const char8* name)
{
    // The instance is tested here because files() dereferences it. Single-file mode has no group
    // files to look in.
    if (!perGroupFiles || !name || !*name || !FNFileSystem::instance()) return nullptr;
    auto* group = new FDefaults(name, 0);
    if (readGroupFolderFile(groupFileName(name), kRoot, group)) return group;
    // On success the caller gets the reference made by new; here nobody will, so it is dropped.
    group->release();
    return nullptr;
}

bool FGlobalDefaultPool::load()
{
    if (LoadVeto veto = currentLoadVeto(); veto && !veto(this))
    {
        // Recorded in the pool, so that a refusal can be told from a load that found nothing.
        setLoadRefused(true);
        return false;
    }
    if (!FNFileSystem::instance()) return false;
    if (perGroupFiles)
    {
        PathRef folder(folderPath(kGroupFolder));
        if (folder.get() && files().folderExists(folder.get()))
        {
            auto* data = new FAttributes;
            String name;
            name.assign(u"AutoSaver");
            // A missing or unreadable file leaves the pool without new auto-saver data, yet load
            // still succeeds, because the folder alone shows that per-group storage is in use.
            if (readGroupFolderFile(name, kAutoSaverRoot, data)) setAutoSaverData(data);
            data->release();
            return true;
        }
        // Migration: the single file's groups come into memory.
        extracted = FXmlArchive::loadFile(kSingleFile, kRoot, this);
        // The mark is set by a single-file load and stored with a later save, so a file carrying
        // it has been taken in before and does not count as extracted again.
        if (hasExtractedMark()) extracted = false;
        return extracted;
    }
    const bool result = FXmlArchive::loadFile(kSingleFile, kRoot, this);
    // Tested before setInt below adds the very key it looks for; the other way round extracted
    // could not become true. Once the marked pool is saved, later loads find the key and leave
    // extracted false.
    if (result && !hasExtractedMark()) extracted = true;
    if (FDefaults* group = getDefaults(kPoolGroup, 0, true)) group->setInt(kExtractedMark, 1);
    return result;
}

bool FGlobalDefaultPool::saveGroupFiles()
{
    if (!FNFileSystem::instance()) return false;
    PathRef folder(folderPath(kGroupFolder));
    if (!makeGroupFolder(folder, "FGlobalDefaultPool::save")) return false;
    bool allWritten = true;
    for (auto& [name, group] : groups)
    {
        if (group->isEmpty()) continue;
        auto* stored = new FAttributes;
        // allWritten stands last so that the group is stored and written even after an earlier one
        // failed; in front it would skip the remaining groups.
        allWritten = group->storeAttributes(stored) &&
                     writeGroupFolderFile(groupFileName(name.c_str()), kRoot, *stored) && allWritten;
        stored->release();
    }
    // Without this the file of a removed group would stay, and loadGroup could bring the group
    // back.
    for (const std::string& removed : getRemovedNames())
    {
        PathRef path(groupFolderFile(groupFileName(removed.c_str())));
        if (path.get() && files().exists(path.get())) files().removeFile(path.get());
    }
    // The single file goes only once every group is safe in its own file.
    if (allWritten && FXmlArchive::fileExists(kSingleFile)) FXmlArchive::removeFile(kSingleFile);
    return allWritten;
}

bool FGlobalDefaultPool::saveAutoSaverFile()
{
    if (getAutoSavers().empty()) return true;
    PathRef folder(folderPath(kGroupFolder));
    if (!makeGroupFolder(folder, "FGlobalDefaultPool::save")) return false;
    FAttributes* stored = storeAutoSavers();
    String name;
    name.assign(u"AutoSaver");
    const bool written = writeGroupFolderFile(name, kAutoSaverRoot, *stored);
    stored->release();
    return written;
}

bool FGlobalDefaultPool::makeBackup()
{
    if (!perGroupFiles) return FXmlArchive::makeBackup(kSingleFile);
    if (!FNFileSystem::instance()) return false;
    PathRef group(folderPath(kGroupFolder));
    PathRef backup(folderPath(kBackupFolder));
    if (!group.get() || !backup.get()) return false;
    // An older backup has to be out of the way first, or files of groups removed since then would
    // mix with the new copy.
    if (files().folderExists(backup.get()) && !files().moveToTrash(backup.get())) return false;
    return makePrivateFolder(backup.get()) &&
           files().copyFolderContents(group.get(), backup.get(), -1, false);
}

bool FGlobalDefaultPool::restoreBackup()
{
    if (!perGroupFiles) return FXmlArchive::restoreBackup(kSingleFile);
    if (!FNFileSystem::instance()) return false;
    PathRef group(folderPath(kGroupFolder));
    PathRef backup(folderPath(kBackupFolder));
    // The backup must exist before the current folder goes to the trash, since otherwise a failed
    // restore would cost the settings in use.
    if (!group.get() || !backup.get() || !files().folderExists(backup.get())) return false;
    if (files().folderExists(group.get()) && !files().moveToTrash(group.get())) return false;
    PathRef fresh(folderPath(kGroupFolder));
    // The backup is removed only after the whole copy succeeded, so a restore that fails halfway
    // leaves it for another try.
    return makePrivateFolder(fresh.get()) &&
           files().copyFolderContents(backup.get(), fresh.get(), -1, false) &&
           files().removeFolder(backup.get(), true);
}

bool FGlobalDefaultPool::trash()
{
    if (!perGroupFiles) return FXmlArchive::renameFile(kSingleFile, u"Defaults (Trashed)");
    if (!FNFileSystem::instance()) return false;
    PathRef group(folderPath(kGroupFolder));
    return group.get() && files().moveToTrash(group.get());
}

} // namespace Quelmarsh
