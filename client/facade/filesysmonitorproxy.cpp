/*
 * Connects listeners in this process with file watching on the server. Watches and registrations
 * both pass through _watchPath and _unWatchPath, which keep the counts and send a request only
 * when a count starts or ends the watching of a folder. In the other direction, notifyListeners
 * matches each change with the registered listeners and posts a job, and deliver checks each
 * listener again when the job runs. Each count must be given back with the kind it was taken with.
 */
#include "client/facade/filesysmonitorproxy.h"

#include "client/facade/pathtext.h"
#include "client/facade/serveranswer.h"
#include "core/model/ijobqueue.h"
#include "core/uri.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/services/logentry.h"
#include "media/model/filesystemchangeitem.h"

#include <cstdint>

namespace Quelmarsh::Obrinet
{

using QmMedia::PathWatchRegistry;

namespace
{

bool isArchiveUrlPath(IPath* path)
{
    char16 text[IPath::kPathBufferUnits] = {};
    // A null path, or one whose text cannot be read, counts as no archive URL and goes on to the
    // native copy.
    return path && path->getFullText(text) == kResultOk && FArchiveManager::isArchiveUrl(text);
}

// The text the server is asked to watch: the path's text through the URI form.
Zentrome::EncodedString watchTextOf(const std::string& text)
{
    return Zentrome::EncodedString(Core::URI::fromString(text).toString());
}

unsigned long long identityOf(const void* listener)
{
    // The pointer is widened to the type that %llX expects, whatever the pointer size; the value
    // is used for logging only.
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(listener));
}

std::string utf8Of(const char16* text)
{
    if (!text) return {};
    String converted(text);
    converted.toMultiByte(kCP_Utf8);
    return converted.isEmpty() ? std::string() : std::string(converted.text8());
}

} // namespace

// The client must not be null: _watchPath and _unWatchPath dereference it without a test.
FileSysMonitorProxy::FileSysMonitorProxy(IPtr<Client> connection, ILogWriter* logWriter,
                                         Model::IJobQueue& queue)
    : notificationQueue(queue), log(logWriter), client(std::move(connection))
{
}

FileSysMonitorProxy::~FileSysMonitorProxy() = default;

void FileSysMonitorProxy::watchPath(IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::watchPath: %s\n", utf8TextOf(path).c_str());
    // The 1 is the flags value sent to the server, not a number of watches.
    _watchPath(path, PathWatchRegistry::kWatchRequest, 1);
}

void FileSysMonitorProxy::unWatchPath(IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::unWatchPath: %s\n", utf8TextOf(path).c_str());
    _unWatchPath(path, PathWatchRegistry::kWatchRequest);
}

bool FileSysMonitorProxy::registerPath(QmMedia::IFileSysListener* listener, IPath* path, int32 flags)
{
    logPrintf(log, "FileSysMonitorProxy::registerPath: [listener (%llXh)], path: %s\n", identityOf(listener),
              utf8TextOf(path).c_str());
    if (!listener) return false;
    IPtr<FNPath> native = nativeCopyOf(path);
    if (!native) return false;
    // The registration is entered before the watch starts, so that a change reported straight
    // after the start already finds its listener.
    registrations.add(listener, native, flags);
    _watchPath(path, PathWatchRegistry::kRegistration, flags);
    return true;
}

bool FileSysMonitorProxy::removeRegistry(QmMedia::IFileSysListener* listener, IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::removeRegistry: [listener (%llXh)], path: %s\n",
              identityOf(listener), utf8TextOf(path).c_str());
    if (!path)
    {
        // The registry hands back the paths it dropped, and each returned entry gives back one
        // count of the registration kind.
        for (const IPtr<FNPath>& registered : registrations.removeAll(listener))
            _unWatchPath(registered->asInterface(), PathWatchRegistry::kRegistration);
        return true;
    }
    IPtr<FNPath> native = nativeCopyOf(path);
    if (!native) return true;
    // Only a registration the listener held gives back its count: another listener's
    // watch of the folder must not lose one.
    if (registrations.remove(listener, native->toUtf8String()).removed)
        _unWatchPath(path, PathWatchRegistry::kRegistration);
    // True also when the listener held no such registration, so the result does not tell whether
    // something was removed.
    return true;
}

void FileSysMonitorProxy::addExcludeFilter(IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::addExcludeFilter: %s\n", utf8TextOf(path).c_str());
}

void FileSysMonitorProxy::removeExcludeFilter(IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::removeExcludeFilter: %s\n", utf8TextOf(path).c_str());
}

bool FileSysMonitorProxy::containsExcludeFilter(IPath* path)
{
    logPrintf(log, "FileSysMonitorProxy::containsExcludeFilter: %s\n", utf8TextOf(path).c_str());
    return false;
}

bool FileSysMonitorProxy::isPathExcluded(const char16* pathText)
{
    logPrintf(log, "FileSysMonitorProxy::isPathExcluded: %s\n", utf8Of(pathText).c_str());
    return false;
}

// If two listeners register the same unwatched folder, the first call sends the request and logs
// STARTING, the second only raises the count and logs "continue". On removal the first call logs
// "continue" and the second sends the stop request.
void FileSysMonitorProxy::_watchPath(IPath* path, int32 kind, int32 flags)
{
    const std::string text = utf8TextOf(path);
    const char8* word = "continue";
    if (isArchiveUrlPath(path))
        word = "IGNORED";
    else if (IPtr<FNPath> native = nativeCopyOf(path);
             native && watches.watchPath(native->asInterface(), kind))
    {
        // The word tells what the count decided, not that a request went out: without a service
        // none is sent, and the count stays raised.
        word = "STARTING";
        if (Zentrome::RVarn* service = remoteServiceOf(*client))
            service->fsMonWatchPath(watchTextOf(text), static_cast<int64>(flags));
    }
    logPrintf(log, "FileSysMonitorProxy::_watchPath: %s [flags = %d] %s\n", text.c_str(), flags, word);
}

void FileSysMonitorProxy::_unWatchPath(IPath* path, int32 kind)
{
    const std::string text = utf8TextOf(path);
    const char8* word = "continue";
    // The same test as in _watchPath, so an archive URL that was never counted is not counted down
    // either.
    if (isArchiveUrlPath(path))
        word = "IGNORED";
    else if (IPtr<FNPath> native = nativeCopyOf(path);
             native && watches.unWatchPath(native->asInterface(), kind))
    {
        word = "STOPPING";
        if (Zentrome::RVarn* service = remoteServiceOf(*client)) service->fsMonUnWatchPath(watchTextOf(text));
    }
    logPrintf(log, "FileSysMonitorProxy::_unWatchPath: %s %s\n", text.c_str(), word);
}

void FileSysMonitorProxy::notifyListeners(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* changes)
{
    const int32 count = changes ? changes->size() : 0;
    for (int32 i = 0; i < count; ++i)
    {
        QmMedia::IFileSystemChangeItem* item = changes->at(i);
        if (!item) continue;
        IPtr<FNPath> watched = nativeCopyOf(item->getWatchedPath());
        // A change may arrive after the folder's last watch has ended; it is skipped here.
        if (!watched || !watches.isWatched(watched->asInterface())) continue;
        std::vector<QmMedia::IFileSysListener*> listeners =
            registrations.listenersOf(watched->toUtf8String());
        if (listeners.empty()) continue;

        // The job runs later, when the change list may be gone. It therefore holds references to
        // the proxy and the three paths, and copies of the kind and the listener pointers.
        IPtr<FileSysMonitorProxy> self(this);
        IPtr<IPath> path(item->getPath());
        IPtr<IPath> oldPath(item->getOldPath());
        IPtr<IPath> watchedPath(item->getWatchedPath());
        const int32 kind = item->getType();
        notificationQueue.post(
            [self, path, oldPath, watchedPath, kind, listeners = std::move(listeners)] {
                self->deliver(listeners, {path.get(), oldPath.get(), watchedPath.get(), kind});
            });
    }
}

void FileSysMonitorProxy::deliver(const std::vector<QmMedia::IFileSysListener*>& listeners,
                                  const QmMedia::FileSysChange& change)
{
    for (QmMedia::IFileSysListener* listener : listeners)
    {
        // The lock is taken anew for each listener, so registrations can change between two calls.
        // The pointer is only compared until isRegistered finds it, because the listener may have
        // gone since the job was posted. The test is by listener, not by folder: one that kept a
        // registration elsewhere still hears this change.
        Base::Thread::FGuard guard(registrations.getLock());
        if (registrations.isRegistered(listener)) listener->onFileSysChange(change);
    }
}

} // namespace Quelmarsh::Obrinet
