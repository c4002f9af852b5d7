#pragma once

#include "base/frwlock.h"
#include "base/iptr.h"
#include "cm/cmorderedarray.h"
#include "core/referenceimpl.h"
#include "framework/services/ilogwriter.h"
#include "media/model/itlist.h"
#include "media/service/scanstate.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/threadsafeobserverlist.h"

#include <atomic>
#include <functional>
#include <vector>

namespace Quelmarsh
{
class FMemoryStream;
class FNPath;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
struct ScanRequest;
}

namespace Quelmarsh::QmMedia::MediaService
{

class BrowseStates;
class PathState;

// Where include sends its scan requests and exclude its stops and its write-back of
// the stored scan-state letters: the file-system cache once it runs. Without one,
// requests and stops are logged and dropped.
class IScanTrigger
{
public:
    virtual ~IScanTrigger() = default;
    // A synchronous include sets synchronousScan: the request is to be run on the
    // calling thread before the call returns.
    virtual void triggerScanning(const ScanRequest& request) = 0;
    virtual void stopScanning(IPath* path) = 0;
    // Writes the folder's scan state and each of its ancestors' into their stored rows.
    virtual void writeScanStates(IPath* folder) = 0;
};

// How far each folder the user touched has been scanned. Only folders have entries; a
// folder without one takes its state from its nearest ancestor with one, and a path
// with no entry on its way up to "/" answers kExcluded. Whenever a folder's state
// changes, its siblings and ancestors are derived again from the folders on disk.
//
// Entries compare by path text without case, so sibling folders whose names differ
// only in case ("Drums" and "drums") share one entry. In the entries' order a folder's
// descendants form one run (every path that begins with the folder's text and '/');
// removal below a folder finds that run by a probe, never by walking from the folder.
//
// Locks: the states lock (read for queries, write for every change, never upgraded)
// guards the entries; the folder listings of the derivations run under it. Observers
// are told after it is released, each under the observer list's lock, with copies of
// the changed entries. New entries made for siblings and for children while deriving
// a parent are not told.
//
// remove and exclude asked to take the folder out of the databases have every
// database of the set that covers it queue the removal of its media under it; an
// exclusion's removal is reported to the databases' observers, a plain one is not,
// and an exclusion then has the new states of the folder and its ancestors written
// into their stored rows.
//
// Shutdown is process-wide: once any instance was shut down every query answers
// kExcluded or false and every change is dropped; only the final save still writes.
//
// The file "scannedFolders3" (an object archive of the entries, in the preferences
// folder) is read by load, written at most every 30 s by a short-lived saver thread
// that the idle step starts, and once more by the final save.
class ScanStates : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // Monotonic milliseconds; tests put in their own clock.
    using Clock = std::function<uint64()>;

    static constexpr uint64 kSaveDelayMs = 30000;
    static constexpr const char16* kFileName = u"scannedFolders3";
    static constexpr const char16* kNewFileName = u"scannedFolders3_NEW";
    static constexpr const char16* kBackupFileName = u"scannedFolders3_BAK";

    // Without a clock, the process-wide one (the monotonic clock unless replaced).
    explicit ScanStates(ILogWriter* logWriter, Clock clock = {});
    // Replaces the process-wide clock of instances made afterwards; an empty one puts
    // the monotonic clock back. Tests only.
    static void setDefaultClock(Clock clock);

    // Not owned; null drops requests. Set before the instance is shared.
    void setScanTrigger(IScanTrigger* trigger) { scanTrigger = trigger; }

    void include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                 bool quickRescan, bool contentUpdate);
    void remove(IPath* path, bool removeFromDatabase, bool forRescan);
    void exclude(IPath* path, bool removeFromDatabase, bool stopScanning);
    void setScanState(IPath* path, int32 state, bool propagate, bool fromChildren);

    int32 getScanState(IPath* path, bool* partiallyExcluded = nullptr);
    int32 getCombinedScanState(ITConstList<IPath>* paths, bool* partiallyExcluded = nullptr);
    ScanStateStat getScanStateStat(ITConstList<IPath>* paths);
    bool isWatched(IPath* path) { return getScanState(path) != kExcluded; }

    void neverShow(IPath* path);
    void neverHide(IPath* path);
    // done false puts the path on the busy list, true takes it off.
    void setPathBusy(IPath* path, bool done);
    bool isBrowsable(IPath* path, int32 flags);
    bool supportsScanning(IPath* path);

    // Not counted: an observer stays alive until it is removed.
    bool addObserver(IScanStateObserver* observer);
    void removeObserver(IScanStateObserver* observer);

    // Once, right after creation, before the instance is shared.
    void load();
    // final false: the saver's periodic save, nothing after shutdown. final true: the
    // last save at termination, also after shutdown.
    void save(bool final);
    // The idle step's call: starts a saver once a pending save is due.
    void startSaverThread();
    // The entries as the file holds them; one reference, the caller's.
    FMemoryStream* getScanStateList();
    bool isInitial() const;
    bool isSavePending() const { return savePending.load(); }
    bool isSaverRunning() const { return saverRunning.load(); }
    void shutdown();
    static bool isShutDown() { return shutDownFlag.load(std::memory_order_acquire); }

    // For the saver: its save ended without running.
    void onSaverSkipped();

private:
    friend class ScanStatesSteps;

    // The changed entries of one operation, each once, held until it is told. Sealing
    // (still under the lock) replaces them by copies, which the observers get.
    class Changes
    {
    public:
        Changes() = default;
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;
        ~Changes();
        void record(PathState* entry);
        void seal();
        bool isEmpty() const { return entries.empty(); }
        const std::vector<PathState*>& list() const { return entries; }

    private:
        std::vector<PathState*> entries;
    };

    // The states lock held for writing; the changes are sealed before it is released.
    class WriteScope
    {
    public:
        WriteScope(ScanStates& states, Changes& changes) : changes(changes), guard(states.statesLock) {}
        ~WriteScope() { changes.seal(); }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        Changes& changes;
        Base::Thread::FWriteGuard guard;
    };

    ~ScanStates() override;

    // Step A: tells the observers and marks a save due, after the lock is released.
    void commit(const Changes& changes);
    // Fills the entry's cached path text, which readers sharing the lock would
    // otherwise fill at the same time.
    static void cacheText(PathState* entry);
    IPtr<BrowseStates> browse();
    // Under the write lock.
    void cleanUp();
    bool readFile(const char16* name);
    // Puts the files of the open databases (and their journals) on the never-show
    // list; answers whether the local database was made anew by its open.
    bool hideDatabaseFiles();
    int32 combinedLocked(ITConstList<IPath>* paths, bool* partiallyExcluded);
    int32 effectiveLocked(FNPath* path, bool* partiallyExcluded);
    uint64 now() const { return clock(); }

    static std::atomic<bool> shutDownFlag;

    IPtr<ILogWriter> logWriter;
    Clock clock;
    IScanTrigger* scanTrigger = nullptr;
    CmOrderedArray entries;
    Base::Thread::FRwLock statesLock{"FRwLock"};
    ThreadSafeObserverList<IScanStateObserver> observers;
    Base::Thread::FLock browseLock{"FLock"};
    BrowseStates* browseStates = nullptr;
    std::atomic<bool> savePending{false};
    std::atomic<bool> saverRunning{false};
    std::atomic<uint64> saveDeadline{0};
    std::atomic<bool> startedWithoutFile{false};
};

} // namespace Quelmarsh::QmMedia::MediaService
