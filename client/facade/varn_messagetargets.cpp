/*
 * Gives the handling of server messages its way into the facade: messageParts bundles the facade
 * with its serializers, pending updates and commit scheduler, and the other methods pass news on
 * to the observers, caches and file system monitor.
 */
#include "client/facade/varn.h"

#include "media/model/filesystemchangeitem.h"

namespace Quelmarsh::Obrinet
{

ServerMessageParts Varn::messageParts()
{
    ServerMessageParts parts;
    parts.targets = this;
    parts.changeItems = changeItemListSerializer.get();
    parts.pathStates = pathStateListSerializer.get();
    parts.fileSystemChanges = fileSystemChangeItemListSerializer.get();
    parts.pendingUpdates = &sentUpdates;
    parts.scheduler = commitScheduler.get();
    return parts;
}

void Varn::setFactorySetupDone()
{
    Base::Thread::FGuard guard(stateLock);
    stateFlags |= kFactorySetupDone;
}

void Varn::forEachObserver(const std::function<void(QmMedia::IVarnholdObserver*)>& call)
{
    observers.notify(call);
}

void Varn::postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute)
{
    observers.postUserAttributeNotice(notice, attribute);
}

// False means either that there is no cache or that the cache did not load the table.
bool Varn::loadScanStateSnapshot(const Structures::Int8List& table)
{
    return scanStates && scanStates->loadSnapshot(table);
}

void Varn::clearScanStateCache()
{
    if (scanStates) scanStates->clearCache();
}

void Varn::clearUserAttributeCache()
{
    if (userAttributes) userAttributes->clearCache();
}

void Varn::notifyFileSysListeners(QmMedia::ITList<QmMedia::IFileSystemChangeItem>* changes)
{
    // The pointer is copied under stateLock and called after its release, so a listener that calls
    // getFileSysObserver does not run inside this lock.
    IPtr<FileSysMonitorProxy> monitor;
    {
        Base::Thread::FGuard guard(stateLock);
        monitor = fileSysMonitor;
    }
    if (monitor) monitor->notifyListeners(changes);
}

} // namespace Quelmarsh::Obrinet
