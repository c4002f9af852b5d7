/*
 * Takes one library record and decides whether its content is already there, can be imported into
 * the database, is a patch library to register, or needs a folder scan. importMetaData first drops
 * repeated requests, then offers the record to _handlePatchLibrary, and after that lets scan state
 * and flags choose. If the import is refused, _checkNeedsScanning looks into the folder and may
 * include it for scanning. Bulk imports and patchers started here are announced to VarnholdState;
 * their ends arrive in _onWorkDoneFactorySetup.
 */
#include "media/service/varnholdprivate.h"

#include "base/fuid.h"
#include "cm/cmtime.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/database/contentimport.h"
#include "media/database/mediabase.h"
#include "media/model/mediafilesystem.h"
#include "media/service/contentdatabasesteps.h"
#include "media/service/contentimporttexts.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdstate.h"

#include <array>
#include <cstring>
#include <ctime>
#include <memory>

// importMetaData: the content import of one library, its patch files and the factory
// scan of a library that brings no import document.
namespace Quelmarsh::QmMedia
{
namespace
{

namespace Steps = MediaService::ContentDatabaseSteps;

// Libraries whose content updates the product itself brings, so their own requests
// for one are not followed. The product defines none.
constexpr std::array<FUID, 0> kBuiltInLibraryIds{};

// A null or unreadable id counts as not built in. While the list is empty the search finds
// nothing, so the answer is false for every id and the update flag alone decides in
// importMetaData.
bool isBuiltInLibrary(const char8* guid)
{
    FUID id;
    if (!guid || !id.fromString(guid)) return false;
    return std::ranges::find(kBuiltInLibraryIds, id) != kBuiltInLibraryIds.end();
}

IPtr<FNPath> folderOf(const char8* text)
{
    return owned(FNPath::newFolderFromUtf8(text ? text : ""));
}

String textOf(FPath* path)
{
    String text;
    path->getText(text);
    return text;
}

void appendPart(String& status, const char8* part)
{
    if (!status.isEmpty()) status.append(", ");
    status.append(part);
}

} // namespace

void VarnholdPrivate::_logContentImport(const LibraryImportRecord& library, const String& detail,
                                        const String& status)
{
    String line = MediaService::contentImportLine(library, detail, status);
    // The line goes in as an argument, not as the format, so a percent sign in a library's name or
    // path is printed as it is.
    logPrintf(logWriter, "%s", line.text8());
}

// Asks and records in one step: the first call for a library enters its modification date and path
// and answers false, and a second call with the same date and path answers true. A changed file
// has a new date and is let through.
bool VarnholdPrivate::_wasImported(const LibraryImportRecord& library)
{
    IPtr<FNPath> path = owned(FNPath::newFromUtf8(library.libraryPath ? library.libraryPath : ""));
    CmTime modified, created;
    // Without a readable date the current time stands in, so a request made in a later second is
    // not taken for a repeat.
    const int64 seconds = FNFileSystem::instance()->getDates(path, modified, created)
                              ? static_cast<int64>(modified.seconds())
                              : static_cast<int64>(std::time(nullptr));
    std::lock_guard guard(importedLibrariesLock);
    return !importedLibraries.emplace(seconds, path->toUtf8String()).second;
}

void VarnholdPrivate::importMetaData(const LibraryImportRecord& library)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!states || !base) return;
    const uint64 flags = library.metaDataUpdateFlags;
    const bool force = flags & LibraryImportRecord::kImportAgain;
    // A forced import does not ask _wasImported at all, so it leaves no entry there either.
    if (!force && _wasImported(library)) return;

    String status, detail;
    IPtr<FNPath> basePath = folderOf(library.libraryBasePath);
    const int32 state = states->getScanState(basePath->asInterface());
    const bool wantUpdate =
        (flags & LibraryImportRecord::kArchiveContentUpdate) && !isBuiltInLibrary(library.guid);

    // Comes before the up-to-date check, so a patch library is registered even when it is
    // completely scanned; it is then triggered only if forced. Other libraries get false from the
    // call and go on below.
    if (getConfigFlag("VH_PERFORM_CONTENT_UPDATE") &&
        _handlePatchLibrary(library, basePath, state != kCompletelyScanned || force, status))
    {
        _logContentImport(library, detail, status);
        return;
    }
    if (state == kCompletelyScanned && flags == 0)
    {
        _logContentImport(library, detail, String("Available, AllUpToDate"));
        return;
    }

    bool afterImport = false;
    // Reached with flags set but without force: the content is there, so nothing is imported and
    // only the status is logged.
    if (state == kCompletelyScanned && !force)
        status = "OK";
    else
    {
        // An archive's file system opens on its first use.
        if (FArchiveManager::isArchivePath(basePath)) MediaFileSystem::instance().folderExists(basePath);
        const Steps::ImportAnswer answer =
            Steps::importContent(*base, basePath, MediaService::contentCodePage(library.protocol), force);
        detail = MediaService::importResultText(answer.code);
        switch (answer.outcome)
        {
        case Steps::kImportError:
            _logContentImport(library, detail, String("Error"));
            return;
        case Steps::kImportBulkTriggered:
            // Answered by onBulkImportDone when the writer's kChangeBulkInsert item comes in.
            VarnholdState::instance().onBulkImportTriggered();
            status = "Bulk Import Triggered";
            afterImport = true;
            break;
        case Steps::kImportRefused:
            _logContentImport(library, detail, String("ImportFalse"));
            // No import took place, so the folder itself decides whether a scan is worthwhile.
            // That call logs a second line with its own result.
            _checkNeedsScanning(library, basePath, detail);
            return;
        case Steps::kImportRestored:
            _setContentRootDone(basePath->asInterface());
            status = "Restored from Offline";
            afterImport = true;
            break;
        case Steps::kImportRestoredAndBulk:
            VarnholdState::instance().onBulkImportTriggered();
            status = "Restored and Bulk Import Triggered";
            afterImport = true;
            break;
        case Steps::kImportRestoredAndRefused:
            _logContentImport(library, detail, String("RestoredAndImportFalse"));
            _checkNeedsScanning(library, basePath, detail);
            return;
        default:
            break;
        }
    }
    if (afterImport)
    {
        // The flags only gather here; the patchers take them once the machine is ready for them.
        if (wantUpdate) do_scheduleContentUpdate(kContentUpdateArchives);
        requestPostPatcherTasks();
        // Until its import is done.
        states->setPathBusy(basePath->asInterface(), false);
    }
    if (force) status.append(", Bulk Update Triggered");
    _logContentImport(library, detail, status);
}

// True means that the library was dealt with as a patch library, duplicates included, and that
// importMetaData must not import it. A first request with trigger set gives "Patch File
// Registered, Processing Triggered"; the same path again gives "Patch File Duplicate in Registry".
bool VarnholdPrivate::_handlePatchLibrary(const LibraryImportRecord& library, FNPath* basePath, bool trigger,
                                          String& status)
{
    if (!library.libraryName || std::strcmp(library.libraryName, "Content Set Patches") != 0) return false;
    const String path = textOf(basePath);
    if (!patchLibraries.registerLibrary(path))
    {
        appendPart(status, "Patch File Duplicate in Registry");
        return true;
    }
    appendPart(status, "Patch File Registered");
    // Registered but not triggered, the library waits until _runPatchers runs with flags and
    // triggers the registered ones.
    if (!trigger) return true;
    if (!patchLibraries.trigger(path))
    {
        status.append(", Patch File Duplicate Trigger");
        return true;
    }
    // Told only after trigger has accepted the path, so a duplicate does not add a patcher for the
    // machine to wait for.
    VarnholdState::instance().onPatcherTriggered();
    status.append(", Processing Triggered");
    return true;
}

void VarnholdPrivate::_checkNeedsScanning(const LibraryImportRecord& library, FNPath* basePath,
                                          const String& detail)
{
    bool visibleEntry = false;
    auto releaseEntries = [](IMediaFileSystem::Iterator* iterator)
    {
        if (iterator) iterator->release();
    };
    // The deleter gives the iterator back on every way out, also when the loop stops early.
    std::unique_ptr<IMediaFileSystem::Iterator, decltype(releaseEntries)> entries(
        MediaFileSystem::instance().createIterator(basePath, IMediaFileSystem::kShowInvisible),
        releaseEntries);
    // Stops at the first visible entry, since one is enough. A folder holding only ".cache" is
    // ignored, while one that also holds "Loops" is scanned. Entries beyond the path limit do not
    // count as visible.
    for (FPath* entry = entries ? entries->next() : nullptr; entry && !visibleEntry; entry = entries->next())
    {
        if (!entry->fitsPathLimit()) continue;
        String name(entry->getName());
        visibleEntry = !name.startsWith(String("."));
    }
    if (!visibleEntry)
    {
        _logContentImport(library, detail, String("Ignored Scan"));
        return;
    }
    // The flags are noted before the folder is included, so they are already waiting when the
    // scan's end lets the patchers run.
    do_scheduleContentUpdate(kContentUpdateArchives);
    include(basePath->asInterface(), false, false, false, true, false, false);
    _logContentImport(library, detail, String("Needs Scanning"));
}

} // namespace Quelmarsh::QmMedia
