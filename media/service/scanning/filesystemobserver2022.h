#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "cm/cmobject.h"
#include "framework/filesystem/pathchanges/ifilesystemlistener.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ilogwriter.h"
#include "media/model/listenerregistry.h"
#include "media/service/ifilesyslistener.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/scanning/filesysreactiontarget.h"
#include "media/service/scanning/nativewatches.h"
#include "media/service/scanning/observerpathfilters.h"
#include "system/fs/monitorchange.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::FS
{
class IMonitor;
}

namespace Quelmarsh::QmMedia::MediaService
{

class FileSystemListenerAdapter;

// The server's one file-system observer. It watches folders through the native change
// monitor, counting how often each was asked for; drops the changes its filters
// exclude; posts every other change below a watched folder as a "PathChanged" message;
// and, on the thread that flushes the messenger, hands it to each listener registered
// for that folder. It listens itself to the folders of watchPath: a new file is
// scanned at once, a removed one leaves the databases, a moved one moves there.
//
// Locks, always in this order: watch lock, registry lock, native watches
// (watchPath, unWatchPath); adapter lock, registry lock, native watches
// (registerPath, removeRegistry). Listeners are called with the registry lock held.
// The native monitor's thread only reads the native counts and posts messages.
class FileSystemObserver2022 final : public CmObject,
                                     public IFileSysMonitor,
                                     public IFileSysListener,
                                     public IFileSystemListener,
                                     public FS::IChangeListener
{
public:
    QM_DECLARE_CLASS(FileSystemObserver2022, CmObject)

    // Flags of the observer's own registrations.
    static constexpr int32 kOwnRegistrationFlags = 3;

    // With the native file system's monitor, reacting through the service's parts.
    explicit FileSystemObserver2022(ILogWriter* logWriter);
    // With the given monitor (may be null) and reaction target (may be null: no
    // reaction); the observer owns the target.
    FileSystemObserver2022(ILogWriter* logWriter, std::shared_ptr<FS::IMonitor> monitor,
                           std::unique_ptr<IFileSysReactionTarget> reaction);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IFileSysMonitor
    void watchPath(IPath* path) override;
    void unWatchPath(IPath* path) override;
    bool registerPath(IFileSysListener* listener, IPath* path, int32 flags) override;
    bool removeRegistry(IFileSysListener* listener, IPath* path) override;
    void addExcludeFilter(IPath* path) override;
    // Does nothing: a pattern may stand for several callers.
    void removeExcludeFilter(IPath* path) override;
    bool containsExcludeFilter(IPath* path) override;
    bool isPathExcluded(const char16* pathText) override;

    // The observer's own reaction to a change of a folder it watches.
    void onPathChanged(FileSystemChange* change) override;
    void onFileSysChange(const FileSysChange& change) override;
    // On the native monitor's thread: posts what passes the filters.
    void onChanges(const FS::ChangeSet& changeSet) override;
    // Delivers "PathChanged" messages; 0 for other messages.
    int32 notify(FMessage* message) override;

    // Adds the include expression of a folder, logged.
    void addIncludeRegExFilter(FPath* folder);

    // True when the observer's own reaction follows the folder because someone asked
    // to watch it, or a folder above it, through watchPath. The watches of whole volumes
    // do not count: they start with the observer and know nothing of what changed before.
    bool watchesForOwnReaction(FPath* folder);

    // How often the native monitor was asked for the path's text, for tests.
    int32 nativeWatchCount(const std::string& pathText) { return native.countOf(pathText); }

private:
    ~FileSystemObserver2022() override;

    // The pointer the messenger knows the observer by.
    FUnknown* messageReceiver() { return static_cast<CmObject*>(this); }
    IFileSystemListener* ownListener() { return this; }

    void addIncludes();
    void watchVolumes();
    // Drops one registration of the path, or every one without a path, and the native
    // watches they held; true when the listener has none left.
    bool unregister(IFileSystemListener* listener, FNPath* path);
    bool isInTrash(const std::string& text);
    // How many of the volume watches are of the text (0 or 1).
    int32 volumeWatchesOf(const std::string& text) const;
    void post(int32 kind, const std::string& watched, IPtr<FNPath> path, IPtr<FNPath> oldPath);
    bool isExcludedForReaction(FNPath* path);
    void added(FNPath* path);
    void moved(FNPath* oldPath, FNPath* path);

    std::vector<IPtr<FNPath>> watchedVolumes;

    Base::Thread::FLock watchLock{"FLock"};
    std::map<std::string, int32> watchCounts; // under watchLock

    Base::Thread::FLock adapterLock{"FLock"};
    std::vector<std::unique_ptr<FileSystemListenerAdapter>> adapters; // under adapterLock

    ObserverPathFilters filters;
    NativeWatches native;
    IPtr<ILogWriter> logWriter;
    ListenerRegistry<IFileSystemListener> registry;
    std::unique_ptr<IFileSysReactionTarget> reaction;
    std::string trashFolder; // UTF-8, taken once
};

// The process-wide observer, made with the writer on the first call; no reference is
// added for the caller.
FileSystemObserver2022* createFileSystemObserver2022(ILogWriter* logWriter);
// Releases the process-wide observer and forgets it.
void releaseFileSystemObserver2022();

} // namespace Quelmarsh::QmMedia::MediaService
