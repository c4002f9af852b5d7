#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/model/itlist.h"
#include "media/model/listenerregistry.h"
#include "media/model/pathwatchregistry.h"
#include "media/service/ifilesyslistener.h"
#include "media/service/ifilesysmonitor.h"

namespace Quelmarsh::Model
{
class IJobQueue;
}

namespace Quelmarsh::QmMedia
{
class IFileSystemChangeItem;
}

namespace Quelmarsh::Obrinet
{

class Client;

// The client's file-system monitor. Listener registrations and a count of watches per
// folder stay in the host process; the server is asked to start watching a folder with
// its first watch or registration and to stop with its last one. Archive URLs are never
// watched: their registrations are kept but hear nothing. Exclude filters are logged
// only. Requests to the server are not waited for.
//
// The server's change lists (notifyListeners, on the message puller's thread) reach the
// listeners of the watched folder through the facade's job queue: a listener hears of a
// change when the queue is drained, and only if it still has registrations then. A
// delivery holds the registry's lock while it calls a listener, so the listener may
// register or remove from within the call; it holds a reference to the proxy too.
//
// A listener is known by its pointer only and removes its registrations before it goes.
class FileSysMonitorProxy final : public FUnknownImpl::ImplementsImpl<QmMedia::IFileSysMonitor>
{
public:
    // The queue is not owned: it outlives the proxy, or drops its jobs first.
    FileSysMonitorProxy(IPtr<Client> client, ILogWriter* logWriter, Model::IJobQueue& notificationQueue);

    void watchPath(IPath* path) override;
    void unWatchPath(IPath* path) override;
    // False for a null listener or a path that cannot be held.
    bool registerPath(QmMedia::IFileSysListener* listener, IPath* path, int32 flags) override;
    // One registration of the path, or every one of the listener without a path; a
    // folder's watch is counted down only for a registration the listener held.
    bool removeRegistry(QmMedia::IFileSysListener* listener, IPath* path) override;
    void addExcludeFilter(IPath* path) override;
    void removeExcludeFilter(IPath* path) override;
    bool containsExcludeFilter(IPath* path) override;
    bool isPathExcluded(const char16* pathText) override;

    // Posts one delivery per change whose watched folder is watched and has listeners.
    void notifyListeners(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* changes);

private:
    ~FileSysMonitorProxy() override;

    void _watchPath(IPath* path, int32 kind, int32 flags);
    void _unWatchPath(IPath* path, int32 kind);
    // Runs on the queue's thread.
    void deliver(const std::vector<QmMedia::IFileSysListener*>& listeners,
                 const QmMedia::FileSysChange& change);

    QmMedia::MediaService::ListenerRegistry<QmMedia::IFileSysListener> registrations;
    QmMedia::PathWatchRegistry watches;
    Model::IJobQueue& notificationQueue;
    IPtr<ILogWriter> log;
    IPtr<Client> client;
};

} // namespace Quelmarsh::Obrinet
