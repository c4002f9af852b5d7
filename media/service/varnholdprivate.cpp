/*
 * Builds the service's parts when they are first asked for and takes them down in a fixed order
 * when the service ends. The getters for the databases, scan states and file-system cache look for
 * the part, lock, look again, build it, publish the pointer and then tell VarnholdState. terminate
 * stops scanning and tells the observers, enters the terminating phase under
 * VarnholdInstance::shutdownLock, and then ends the parts one by one. The steps for those three
 * parts take the pointer out under its lock but shut the part down after letting the lock go.
 */
#include "media/service/varnholdprivate.h"

#include "core/referenceimpl.h"
#include "framework/services/fbufferlogger.h"
#include "framework/services/logentry.h"
#include "media/database/commitscheduler.h"
#include "media/database/mediabase.h"
#include "media/model/pattributes.h"
#include "media/model/variantvalues.h"
#include "media/service/pdatabasescanstatesinjector.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"
#include "media/service/vhreadwriteguard.h"

namespace Quelmarsh::QmMedia
{
namespace
{

constexpr const char8* kDefaultConfigurationFlags[] = {
    "VH_EXTERNAL_DATABASES", "VH_EXTERNAL_NETWORK_DATABASES", "VH_MONITOR_VOLUMES", "VH_LOCAL_DB_SHARED"};

const char8* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Widened so that the argument matches the %llx of the log formats also where pointers have 32
// bits.
unsigned long long addressOf(const void* pointer)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// The starting configuration: each key of the list above is stored as int64 1.
IPtr<IAttributes> defaultConfiguration()
{
    auto configuration = owned<IAttributes>(new PAttributes());
    for (const char8* key : kDefaultConfigurationFlags)
        configuration->set(key, FVariant(int64{1}), 0);
    return configuration;
}

// The facade's face towards its scan states: the facade counts its references as an
// FUnknown, the scan states' observers as a core reference.
class ScanStateForwarder final : public Core::ReferenceImpl<MediaService::IScanStateObserver>
{
public:
    explicit ScanStateForwarder(VarnholdPrivate& facade) : facade(facade) {}
    void onSetScanState(ITConstList<IPathState>* changed) override { facade.onSetScanState(changed); }

private:
    // Not counted, because the facade keeps this forwarder until its own destructor; a counted
    // reference back would keep both alive for good.
    VarnholdPrivate& facade;
};

// Buffering is on from the start, so lines logged before initialize attaches a writer are kept for
// it.
IPtr<ILogWriter> startBufferLogger()
{
    auto* logger = new FStartBufferLogger();
    logger->setBuffering(true);
    return owned<ILogWriter>(logger);
}

} // namespace

// The logger is made before the delegated constructor runs because the attribute registry, a base
// class, needs it before the logWriter member exists. Both then share one logger.
VarnholdPrivate::VarnholdPrivate() : VarnholdPrivate(startBufferLogger()) {}

VarnholdPrivate::VarnholdPrivate(IPtr<ILogWriter> startLogger)
    : VarnholdPrivateAttributes(startLogger), configuration(defaultConfiguration()), logWriter(startLogger)
{
    addReservedUserAttributeId("FilePath");
    VarnholdState::instance().onCreateDone();
}

// After a full terminate the scan states and the cache are already null here and their blocks do
// nothing. They matter for a facade that is released without having been terminated.
VarnholdPrivate::~VarnholdPrivate()
{
    logPrintf(logWriter, "VarnholdPrivate DTOR\n");
    if (MediaService::ScanStates* states = scanStates.exchange(nullptr)) states->release();
    if (scanStateForwarder) scanStateForwarder->release();
    for (const auto& entry : observers.snapshot())
        logPrintf(logWriter, "VarnholdPrivate DTOR: Observer not removed: [0x%llx] [%s]\n",
                  addressOf(entry.element), entry.name.c_str());
    if (MediaService::FileSystemCache* cache = fileSystemCache.exchange(nullptr))
    {
        cache->removeObserver(this);
        cache->release();
    }
    // The scheduler stops before its forwarder is released, since its notices go through that
    // forwarder.
    _stopCommitScheduler();
    if (commitQueueForwarder) commitQueueForwarder->release();
    logPrintf(logWriter, "VarnholdPrivate DTOR - DONE.\n");
}

void VarnholdPrivate::initialize(ILogWriter* writer)
{
    // The header goes straight to the writer before it is attached, so it stands ahead of the kept
    // lines. A null writer gets no header but is still passed on below.
    if (writer)
        logPrintf(
            writer,
            "\n--------------------------------------------------------------------------------------------\n"
            "MediaService Log File\nVersion: %s.%s.%s.%s\nDate: %s\n"
            "--------------------------------------------------------------------------------------------\n",
            "4", "0", "0", "1", currentUtcTimeString().text8());
    // The facade's writer is the start logger from construction on, and the registry
    // shares it, so attaching the given writer (or none) serves both.
    logWriter->setNextLogger(writer, true, false);
}

void VarnholdPrivate::terminate(bool startupInterrupted)
{
    logPrintf(logWriter, "VarnholdPrivate::terminate [startupInterrupted = %s]\n", yesNo(startupInterrupted));
    if (hostClasses) removeIdleHandlerFrom(hostClasses);

    // The observers are told outside the write guard below, here and in _terminateMediaBase. Their
    // notice may call removeObserver, whose VarnholdAccess scope needs shutdownLock for reading.
    // An interrupted start skips this block, leaving the cache and the observers to the later
    // steps.
    if (!startupInterrupted)
    {
        logPrintf(logWriter, "VarnholdPrivate::_stopScanning\n");
        if (MediaService::FileSystemCache* cache = fileSystemCache.load()) cache->stopScanningOnAllThreads();
        _terminateFileSystemCache();
        _notifyOnTerminate();
    }

    // Read before onTerminationStarted, so that the decision about the databases rests on the
    // state before the ending began.
    const bool factorySetupCompleted = VarnholdState::instance().isFactorySetupCompleted();

    logPrintf(logWriter, "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ...\n");
    {
        // Waits until the open VarnholdAccess scopes have closed. The guard covers only the change
        // of phase: held any longer, it would block each thread that opens a scope while the parts
        // below shut down.
        Base::Thread::FWriteGuard guard(VarnholdInstance::shutdownLock);
        logPrintf(logWriter, "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ... obtained\n");
        VarnholdState::instance().onTerminationStarted();
        logPrintf(logWriter,
                  "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ... onTerminationStarted\n");
    }

    _terminateCommitScheduler();
    // After a normal start this finds null and only logs; after an interrupted one it is the call
    // that ends the cache.
    _terminateFileSystemCache();
    const bool initialScanStates = _terminateScanStates();
    // New databases are deleted only if the scan states were still initial and the set-up did not
    // finish. Initial states with startupInterrupted false and factorySetupCompleted false give
    // true; with factorySetupCompleted true they give false and the files stay. Without scan
    // states the first operand is false, so nothing is deleted.
    _terminateMediaBase(initialScanStates && (startupInterrupted || !factorySetupCompleted));
    _terminateFileSysObserver();
}

void VarnholdPrivate::_terminateFileSystemCache()
{
    logPrintf(logWriter, "VarnholdPrivate::_terminateFileSystemCache\n");
    MediaService::FileSystemCache* cache = nullptr;
    {
        // Once ended, the getter makes no new cache for the items that still run.
        Base::Thread::FGuard guard(componentLock);
        fileSystemCacheEnded = true;
        cache = fileSystemCache.exchange(nullptr);
    }
    // From here on componentLock is free, so a thread that asks for the cache while it terminates
    // gets null instead of waiting. A second call also ends here.
    if (!cache) return;
    cache->removeObserver(this);
    cache->terminate();
    cache->release();
}

void VarnholdPrivate::_terminateFileSysObserver()
{
    logPrintf(logWriter, "VarnholdPrivate::terminate ... FileSystemObserver::destroy()\n");
    // Declared outside the locked block, so that the facade's reference is dropped without
    // fileSysObserverLock held.
    IPtr<MediaService::FileSystemObserver2022> held;
    {
        std::lock_guard guard(fileSysObserverLock);
        fileSysObserverReleased = true;
        held = std::exchange(fileSysObserver, nullptr);
    }
    // The process's reference goes now; the facade's with the end of this scope.
    MediaService::releaseFileSystemObserver2022();
}

IPtr<MediaService::FileSystemObserver2022> VarnholdPrivate::heldFileSysObserver(bool make)
{
    std::lock_guard guard(fileSysObserverLock);
    // Answers null when nothing is held and make is false, and also with make true once
    // _terminateFileSysObserver has set the released mark.
    if (!fileSysObserver && make && !fileSysObserverReleased)
        fileSysObserver = MediaService::createFileSystemObserver2022(logWriter);
    return fileSysObserver;
}

bool VarnholdPrivate::_terminateScanStates()
{
    logPrintf(logWriter, "VarnholdPrivate::_terminateScanStates\n");
    MediaService::ScanStates* states = nullptr;
    {
        // partsLock keeps out a getScanStates that is still building. scanStatesHandOff keeps out
        // existingScanStates between its load and its added reference, so the release below cannot
        // free the object under it.
        Base::Thread::FGuard guard(partsLock);
        Base::Thread::FGuard handOff(scanStatesHandOff);
        states = scanStates.exchange(nullptr);
    }
    if (!states) return false;
    states->removeObserver(scanStateForwarder);
    // Asked before shutdown and save run, so the answer describes the states as this run left
    // them. terminate uses it to decide about the databases.
    const bool initial = states->isInitial();
    logPrintf(logWriter, "VarnholdPrivate::_terminateScanStates [initialState = %s]\n", yesNo(initial));
    states->shutdown();
    states->save(true);
    states->release();
    return initial;
}

void VarnholdPrivate::_terminateMediaBase(bool deleteNewDatabases)
{
    logPrintf(logWriter, "VarnholdPrivate::_terminateMediaBase\n");
    IPtr<MediaService::MediaBase> base;
    {
        // Waits for a base being made, so that none is left behind the termination.
        std::lock_guard making(mediaBaseMaking);
        std::lock_guard guard(mediaBaseMutex);
        base = std::exchange(mediaBase, nullptr);
    }
    if (!base) return;
    // The next start builds the files anew; what was on disk before this run stays.
    if (deleteNewDatabases) base->deleteDatabasesOnClose();
    // After a normal start the first notice has emptied the list, so this reaches only observers
    // added since. After an interrupted start it is their first notice, given while the databases
    // still exist. With no base they are not told here.
    _notifyOnTerminate();
    base->removeObserver(static_cast<MediaService::IDataBaseObserver*>(this));
}

void VarnholdPrivate::_notifyOnTerminate()
{
    logPrintf(logWriter, "VarnholdPrivate::_notifyOnTerminate\n");
    // Walks from the last registered observer to the first. Clearing the list afterwards keeps a
    // second call from telling the same observers again.
    observers.forEachReverse(
        [this](const Observers::Entry& entry)
        {
            logPrintf(logWriter,
                      "VarnholdPrivate::_notifyOnTerminate ... [0x%llx] [%s] onVarnholdTerminate ()\n",
                      addressOf(entry.element), entry.name.c_str());
            entry.element->onVarnholdTerminate();
            return false;
        });
    observers.clear();
}

void VarnholdPrivate::addObserver(IVarnholdObserver* observer, const char8* name)
{
    // The scope stays open to the end of the method, so termination cannot begin between the
    // isAlive check and the change to the list.
    VarnholdAccess access;
    if (!access.isAlive()) return;
    // The name is formatted with %s below, which must not be given null.
    if (!name) name = "";
    if (!observer)
    {
        logPrintf(logWriter, "--- VarnholdPrivate::addObserver [0x%llx] (%s) nullptr ERROR\n", 0ull, name);
        return;
    }
    logPrintf(logWriter, "--- VarnholdPrivate::addObserver [0x%llx] (%s)--------------------\n",
              addressOf(observer), name);
    const bool added = observers.add(observer, name);
    logPrintf(logWriter, "---                  addObserver [0x%llx] (%s) - %s - (num observers: %d)\n",
              addressOf(observer), name, added ? "DONE" : "FAILED", static_cast<int>(observers.count()));
}

void VarnholdPrivate::removeObserver(IVarnholdObserver* observer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logPrintf(logWriter, "--- VarnholdPrivate::removeObserver [0x%llx]--------------------\n",
              addressOf(observer));
    const bool removed = observers.remove(observer);
    logPrintf(logWriter, "---                  removeObserver [0x%llx] %s - (num observers: %d)\n",
              addressOf(observer), removed ? "DONE" : "FAILED", static_cast<int>(observers.count()));
}

std::unique_ptr<MediaService::IVarnholdPrivate::IGuard> VarnholdPrivate::createGuard(bool write)
{
    return std::make_unique<VHReadWriteGuard>(recordLock(), write);
}

// Each part is made by its getter on first use, once the part is built; until then
// the getters answer null.
MediaService::MediaBase* VarnholdPrivate::getMediaBase()
{
    if (IPtr<MediaService::MediaBase> made = existingMediaBase()) return made.get();
    std::lock_guard making(mediaBaseMaking);
    // Looks again because another thread may have finished the base while this one waited for
    // mediaBaseMaking.
    if (IPtr<MediaService::MediaBase> made = existingMediaBase()) return made.get();

    _ensureApplicationPaths();
    auto made = owned(new MediaService::MediaBase);
    made->setLogWriter(logWriter);
    made->openDatabases();
    // The injector goes first: the facade then sees the rows with their scan states.
    made->addObserver(&MediaService::PDatabaseScanStatesInjector::instance());
    made->addObserver(static_cast<MediaService::IDataBaseObserver*>(this));
    {
        // Stored only after the databases are open and both observers are attached. A reader that
        // comes earlier gets null, not a half-made base.
        std::lock_guard guard(mediaBaseMutex);
        mediaBase = made;
    }
    VarnholdState::instance().onMediaBaseInitialized();
    // The facade holds it until its termination.
    return made.get();
}

IPtr<MediaService::ScanStates> VarnholdPrivate::existingScanStates()
{
    Base::Thread::FGuard guard(scanStatesHandOff);
    // Loading the pointer and adding the reference must be one step against _terminateScanStates,
    // which swaps the pointer out under the same lock before it releases.
    return IPtr<MediaService::ScanStates>(scanStates.load());
}

IPtr<MediaService::FileSystemCache> VarnholdPrivate::heldFileSystemCache()
{
    Base::Thread::FGuard guard(componentLock);
    // The same rule as for the scan states, here with componentLock, under which
    // _terminateFileSystemCache takes the pointer away.
    return IPtr<MediaService::FileSystemCache>(fileSystemCache.load());
}

MediaService::ScanStates* VarnholdPrivate::getScanStates()
{
    if (MediaService::ScanStates* made = scanStates.load()) return made;
    Base::Thread::FGuard guard(partsLock);
    if (MediaService::ScanStates* made = scanStates.load()) return made;
    // Never made anew once the service is ending.
    if (VarnholdState::instance().isTerminating()) return nullptr;
    _ensureApplicationPaths();
    // The reference it is born with belongs to the facade and is given back by
    // _terminateScanStates or the destructor.
    auto* states = new MediaService::ScanStates(logWriter);
    states->load();
    if (!scanStateForwarder) scanStateForwarder = new ScanStateForwarder(*this);
    states->addObserver(scanStateForwarder);
    states->setScanTrigger(&cacheScanTrigger);
    // Published last, because the first check above reads the pointer without partsLock and must
    // not see states that are not loaded. scanStatesHandOff is not needed: it guards letting go of
    // an object, and here the old value is null.
    scanStates.store(states);
    VarnholdState::instance().onScanStatesInitialized();
    return states;
}

// Answers null once _terminateFileSystemCache has run: the ended mark stops a new cache, and
// nothing is in the making then.
MediaService::FileSystemCache* VarnholdPrivate::getFileSystemCache()
{
    if (MediaService::FileSystemCache* cache = fileSystemCache.load()) return cache;
    Base::Thread::FGuard guard(componentLock);
    if (MediaService::FileSystemCache* cache = fileSystemCache.load()) return cache;
    // The cache's own initialisation may ask again on this thread.
    if (fileSystemCacheInMaking || fileSystemCacheEnded) return fileSystemCacheInMaking;
    auto* cache = new MediaService::FileSystemCache();
    cache->setLogWriter(logWriter);
    // Set before initialize, so that a nested call from it gets this cache instead of starting a
    // second one. Other threads wait on componentLock meanwhile, as the published pointer is still
    // null.
    fileSystemCacheInMaking = cache;
    cache->initialize();
    cache->addObserver(this);
    fileSystemCacheInMaking = nullptr;
    // Stored after initialize and addObserver, since readers take this pointer without the lock.
    fileSystemCache.store(cache);
    VarnholdState::instance().onFileSystemCacheInitialized();
    return cache;
}

MediaService::SuppressScanningValue* VarnholdPrivate::getSuppressScanningValue()
{
    // Points into the facade: the caller does not own it and must not keep it beyond the facade's
    // life.
    return &suppressScanning;
}

void VarnholdPrivate::setSuppressScanningWhenNoClient(bool on)
{
    // Passes a step and not a state: on, on, off hands over 1, 1 and -1, which sum to 1 and not to
    // 0.
    suppressScanning.change(on ? 1 : -1);
}

} // namespace Quelmarsh::QmMedia
