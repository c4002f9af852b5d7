/*
 * Manages the life of the scanner threads and client entries, from construction through initialize
 * to terminate, and passes scan events to observers. Client entries live in a locked list, and
 * callers work on counted pointers taken from it, so an entry outlives its removal while someone
 * still uses it. Adding or removing a client and a change of the suppress value all end in
 * applySuspensionRule, the one place that suspends or resumes the ordinary scanner. The suspension
 * state and the suppress value share suspensionLock.
 */
#include "media/service/scanning/filesystemcache.h"

#include "framework/services/logentry.h"
#include "media/model/imediareceiver.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/suppressscanningvalue.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

FileSystemCache::FileSystemCache()
{
    scanner.getOrMake([] { return new ScanWorkerThread("VH Scanner"); });
    factoryScanner.getOrMake([] { return new ScanWorkerThread("VH Factory Scanner"); });
    urgentScanner.getOrMake([] { return new ScanWorkerThread("VH Urgent Scanner"); });
}

FileSystemCache::~FileSystemCache()
{
    terminate();
    // Drops the list's reference to each entry, the one made by new in addClient. It is released
    // only if remove still found the entry, so it cannot be given up twice.
    for (const IPtr<ClientEntry>& entry : clientEntries())
        if (clients.remove(entry.get())) entry->release();
}

bool FileSystemCache::initialize()
{
    // setLogWriter has to come before this call: it only stores the writer, and the threads get it
    // here.
    for (SharedWorker<ScanWorkerThread>* slot : {&scanner, &factoryScanner, &urgentScanner})
        if (auto thread = slot->get()) thread->setLogWriter(logWriter);

    VarnholdAccess access;
    initializeVolumeScanStates(access);

    SuppressScanningValue* value = access.getSuppressScanningValue();
    {
        FGuard guard(suspensionLock);
        suppressValue = value;
    }
    // Registered after the pointer is stored and with the lock free, because a change notice runs
    // applySuspensionRule, which takes suspensionLock and reads that pointer.
    if (value) value->addListener(this);
    return true;
}

void FileSystemCache::terminate()
{
    // Test and set are one step under the write lock, so of several calls, the destructor's
    // included, one does the work and the others return.
    terminateLock.writeLock();
    const bool first = !terminating;
    terminating = true;
    terminateLock.writeUnlock();
    if (!first) return;

    SuppressScanningValue* value = nullptr;
    {
        FGuard guard(suspensionLock);
        // Cleared before the listener is removed, so a notice still under way finds no value and
        // cannot suspend the scanner.
        value = std::exchange(suppressValue, nullptr);
    }
    if (value) value->removeListener(this);

    for (const IPtr<ClientEntry>& entry : clientEntries())
    {
        entry->lookupThread.close();
        entry->collectThread.close();
    }
    scanner.close();
    factoryScanner.close();
    urgentScanner.close();
    rescanTriggers.clear();
    terminated = true;
}

bool FileSystemCache::addObserver(IFileSystemCacheObserver* observer)
{
    return observers.add(observer, "IFileSystemCacheObserver");
}

bool FileSystemCache::removeObserver(IFileSystemCacheObserver* observer)
{
    return observers.remove(observer);
}

uint64 FileSystemCache::defaultClientKey() const
{
    return static_cast<uint64>(reinterpret_cast<uintptr_t>(this));
}

IPtr<FileSystemCache::ClientEntry> FileSystemCache::getClientEntry(uint64 clientKey)
{
    IPtr<ClientEntry> found;
    clients.forEach(
        [&](const Clients::Entry& entry)
        {
            if (entry.element->key != clientKey) return false;
            found = entry.element;
            return true;
        });
    return found;
}

std::vector<IPtr<FileSystemCache::ClientEntry>> FileSystemCache::clientEntries()
{
    // A snapshot, so callers can close threads or remove entries without changing the list they
    // are walking.
    std::vector<IPtr<ClientEntry>> entries;
    clients.forEach(
        [&](const Clients::Entry& entry)
        {
            entries.emplace_back(entry.element);
            return false;
        });
    return entries;
}

bool FileSystemCache::addClient(uint64 clientKey, const char8* name)
{
    {
        // Under the list's lock, so that two adds of one key make one entry.
        FGuard guard(clients.getLock());
        if (getClientEntry(clientKey)) return false;
        clients.add(new ClientEntry(clientKey), name);
    }
    applySuspensionRule();
    return true;
}

bool FileSystemCache::removeClient(uint64 clientKey)
{
    IPtr<ClientEntry> entry;
    {
        FGuard guard(clients.getLock());
        entry = getClientEntry(clientKey);
        if (!entry) return false;
        clients.remove(entry.get());
    }
    // The list's own reference.
    entry->release();
    // Closing waits for callers that still use the threads, so it happens outside the list's lock;
    // the local pointer keeps the entry alive meanwhile.
    entry->lookupThread.close();
    entry->collectThread.close();
    applySuspensionRule();
    return true;
}

IPtr<FileSystemCache::ClientEntry> FileSystemCache::clientEntryOf(IMediaReceiver* receiver)
{
    uint64 key = receiver ? receiver->getOwnerId() : 0;
    // Owner 0 means no client. The default key is this object's address, never 0, so the two
    // cannot be confused.
    if (key == 0) key = defaultClientKey();
    if (IPtr<ClientEntry> entry = getClientEntry(key)) return entry;
    // For example, a receiver with owner 7 and no entry gets null here, and no entry is made for
    // it.
    if (key != defaultClientKey()) return {};
    // The result can be ignored: if another thread added the default client first, the lookup
    // below finds that entry.
    addClient(key, "default");
    return getClientEntry(key);
}

void FileSystemCache::onValueChanged(int32)
{
    applySuspensionRule();
}

void FileSystemCache::applySuspensionRule()
{
    FGuard guard(suspensionLock);
    if (terminated) return;
    // With value 1 and no clients the scanner is suspended; the first addClient raises the count
    // to 1 and the same test resumes it.
    const bool suspend = suppressValue && suppressValue->get() >= 1 && clients.count() == 0;
    // Acting only on a change keeps suspends and resumes paired, however often the rule is
    // applied.
    if (suspend == scannerSuspended) return;
    scannerSuspended = suspend;
    auto thread = scanner.get();
    if (!thread) return;
    if (suspend)
    {
        logPrintf(logWriter, "FileSystemCache::suspendScannerThread ... scannerThread->suspend ()\n");
        thread->suspendAndCancelCurrent();
    }
    else
    {
        logPrintf(logWriter, "FileSystemCache::suspendScannerThread ... scannerThread->resume ()\n");
        thread->resume();
    }
}

void FileSystemCache::notifyMediumChanged(IMedium* medium)
{
    observers.forEachReferenced(
        [medium](const Observers::Entry& entry)
        {
            entry.element->onMediumChanged(medium);
            return false;
        });
}

void FileSystemCache::notifyScanQueueChanged(FWorkClass* item)
{
    // An answer of 2, where a thread cannot tell, counts as busy as well. It is asked once, so
    // every observer hears the same value.
    const bool busy = workInProgress(item) != 0;
    observers.forEachReferenced(
        [busy](const Observers::Entry& entry)
        {
            entry.element->onScanQueueChanged(busy);
            return false;
        });
}

void FileSystemCache::notifyFactoryScanTriggered(IPath* path)
{
    // The facade counts the factory scan as it hears of it.
    observers.forEachReferenced(
        [path](const Observers::Entry& entry)
        {
            entry.element->onFactoryScanTriggered(path);
            return false;
        });
}

void FileSystemCache::setFolderScanHook(FolderScanHook hook)
{
    FGuard guard(hookLock);
    folderScanHook = std::move(hook);
}

void FileSystemCache::callFolderScanHook(const char8* operation, const ScanRequest& request, IPath* folder)
{
    // Copied under the lock and called without it, so a hook may run long or replace itself
    // through setFolderScanHook.
    FolderScanHook hook;
    {
        FGuard guard(hookLock);
        hook = folderScanHook;
    }
    if (hook) hook(operation, request, folder);
}

} // namespace Quelmarsh::QmMedia::MediaService
