/*
 * Brings the scan states in from disk, thins them out, writes them back and ends their life. load
 * fills the entries from the main file or its backup under the write lock, and save writes the
 * same array once cleanUp has dropped entries that an ancestor makes redundant. Two flags and a
 * deadline steer the saving: savePending asks for it, saverRunning holds back a second thread, and
 * the thread reports through save or onSaverSkipped. Once shutdown has set its flag, only a final
 * save still writes.
 */
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"
#include "media/database/mediabase.h"
#include "media/model/browsestates.h"
#include "media/model/pathstate.h"
#include "media/service/objectfilewithbackup.h"
#include "media/service/scanstates.h"
#include "media/service/scanstatessaverthread.h"
#include "media/service/scanstatessteps.h"
#include "media/service/varnholdaccess.h"

// The scan states' file, its saves and the end of their life.
namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

ObjectFileWithBackup stateFile()
{
    return {ScanStates::kFileName, ScanStates::kNewFileName, ScanStates::kBackupFileName};
}

// With now at 5 and a deadline of 2^64 - 10, the unsigned difference is 15, so the deadline is
// past although 5 is the smaller number. A deadline 10 ahead gives -10 and is not reached.
bool isPastOrAt(uint64 now, uint64 deadline)
{
    // The clock may wrap: the difference decides.
    return static_cast<int64>(now - deadline) >= 0;
}

} // namespace

bool ScanStates::readFile(const char16* name)
{
    // A failed try with one file may be followed by a try with the backup, so each starts empty.
    entries.removeAll();
    const bool read = FNewArchive::loadObjectFile(name, &entries);
    // Whatever the file said, the entries belong to the array; a file may name other
    // classes than path states, which are dropped.
    entries.setOwnership(CmContainer::kOwned);
    // Runs backwards, so that removing an entry does not shift those still to be checked.
    for (int32 i = entries.getCount() - 1; i >= 0; --i)
        if (!entries.at(i)->isTypeOf(PathState::kClassName, false))
            entries.removeAt(i);
        else
            cacheText(static_cast<PathState*>(entries.at(i)));
    if (!read) entries.removeAll();
    return read;
}

void ScanStates::load()
{
    {
        // Swapped in before hideDatabaseFiles runs, because that registers the hidden files with
        // the current browse states.
        auto* fresh = new BrowseStates;
        Base::Thread::FGuard guard(browseLock);
        browseStates->release();
        browseStates = fresh;
    }
    if (hideDatabaseFiles())
    {
        // The scan states of a database made anew would describe folders it does not
        // hold.
        FNewArchive::removeFile(kFileName);
        FNewArchive::removeFile(kBackupFileName);
    }
    {
        FWriteGuard guard(statesLock);
        switch (stateFile().load([this](const char16* name) { return readFile(name); }))
        {
        case ObjectFileWithBackup::Source::kFile:
            break;
        case ObjectFileWithBackup::Source::kBackup:
            logPrintf(logWriter, "ScanStates::load - the backup file is used\n");
            break;
        case ObjectFileWithBackup::Source::kNone:
            startedWithoutFile.store(true);
            break;
        }
        cleanUp();
    }
    // Every mounted volume starts excluded.
    if (startedWithoutFile.load())
        if (NativePath volumes = owned(FNPath::newFolderFromUtf8("/Volumes")))
            setScanState(volumes->asInterface(), kExcluded, false, false);
}

// True only for a local database made anew, which makes load throw the saved states away. Without
// the config flag or a database nothing is hidden and the answer is false.
bool ScanStates::hideDatabaseFiles()
{
    VarnholdAccess access;
    if (!access.getConfigFlag(nullptr)) return false;
    MediaBase* base = access.getMediaBase();
    if (!base) return false;
    CmLinkedList files;
    files.setOwnership(CmContainer::kOwned);
    base->getDatabaseFiles(files);
    IPtr<BrowseStates> browseNow = browse();
    for (const CmLinkedList::Node* node = files.getHead(); node && !isShutDown(); node = node->next)
    {
        auto* file = static_cast<FPath*>(node->element);
        // The list gives up its own references at the end of the scope; this one keeps the path
        // alive beyond that.
        file->addRef();
        browseNow->neverShow(file);
    }
    return base->isLocalDatabaseNew();
}

void ScanStates::save(bool final)
{
    // A first look under the shared lock turns a late saver away. The second look below is still
    // needed, because shutdown may take the lock between the two.
    if (!final)
    {
        FReadGuard guard(statesLock);
        if (isShutDown()) return;
    }
    FWriteGuard guard(statesLock);
    if (!final && isShutDown()) return;
    cleanUp();
    if (!stateFile().save(&entries))
        logPrintf(logWriter, "ScanStates::save - the file could not be written\n");
    if (!isShutDown()) saveDeadline.store(now() + kSaveDelayMs);
    // Cleared last: until then startSaverThread holds back another thread.
    saverRunning.store(false);
}

void ScanStates::startSaverThread()
{
    if (isShutDown() || !savePending.load()) return;
    if (!isPastOrAt(now(), saveDeadline.load()) || saverRunning.load()) return;
    // Both flags change before the launch, since a thread that cannot start calls onSaverSkipped
    // at once, and that sets them back.
    savePending.store(false);
    saverRunning.store(true);
    ScanStatesSaverThread::launch(*this);
}

void ScanStates::onSaverSkipped()
{
    // The changes are still to be written: the next idle step may try again.
    saverRunning.store(false);
    if (!isShutDown()) savePending.store(true);
}

FMemoryStream* ScanStates::getScanStateList()
{
    FReadGuard guard(statesLock);
    return PathState::saveCollection(&entries);
}

bool ScanStates::isInitial() const
{
    return startedWithoutFile.load() && !isShutDown();
}

void ScanStates::shutdown()
{
    if (isShutDown()) return;
    // Waits for a save in progress, which holds the same lock. A saver that gets the lock later
    // sees the flag and writes nothing.
    FWriteGuard guard(statesLock);
    shutDownFlag.store(true, std::memory_order_release);
    savePending.store(false);
}

// Needs the write lock, which load and save hold. A settled entry without partial exclusions
// speaks for the folders below it: with /A completely scanned, a completely scanned /A/B goes,
// while an excluded /A/C stays.
void ScanStates::cleanUp()
{
    IPtr<BrowseStates> browseNow = browse();
    int32 index = 0;
    while (index < entries.getCount())
    {
        auto* entry = static_cast<PathState*>(entries.at(index));
        FNPath* path = entry->getNativePath();
        if (!path)
        {
            ++index;
            continue;
        }
        String text;
        path->getText(text);
        if (text.isEmpty())
        {
            entries.removeAt(index);
            continue;
        }
        const int32 state = entry->getState();
        if (!entry->isPartiallyExcluded() &&
            (state == kNotScanned || state == kCompletelyScanned || state == kExcluded))
        {
            Changes unused;
            ScanStatesSteps(*this, unused, *browseNow).removeBelow(path, true, false);
            // The run below the entry may have lain before it.
            while (entries.at(index) != entry)
                --index;
        }
        ++index;
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
