// The operations on single media, attribute records and watched folders.

#include "server/mediabackend.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/model/iattributerecord.h"
#include "media/model/imedium.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/ivarnhold.h"
#include "server/backendaccessors.h"
#include "server/backendfilesyslisteneradapter.h"
#include "server/changenotifications.h"
#include "server/messagequeue.h"
#include "server/uripath.h"

#include <algorithm>
#include <cctype>

namespace Quelmarsh::Zentrome
{
namespace
{

// Decodes a client's URI, XML or binary arguments, passes the result to the media service and
// packs what comes back. updatedMedia and importRequests, both under mediaMapsLock, remember which
// client caused an update or import: updateMedium writes entries that updaterOf and
// updatedMediaList read, while takeImportRequest uses a request up. fileSysListeners holds one
// listener per client and its number of watches per folder, which fsMonWatchPath raises and
// fsMonUnWatchPath lowers. The service may be null wherever it is asked for.
long long id(uint64 clientId)
{
    return static_cast<long long>(clientId);
}

template <class Visit>
void forEachMedium(QmMedia::ITList<QmMedia::IMedium>* media, Visit visit)
{
    // A null list counts as empty, so a failed read can be passed in unchecked. The size is taken
    // once, so a visitor must not shorten the list.
    const int32 count = media ? media->size() : 0;
    for (int32 index = 0; index < count; ++index)
        if (QmMedia::IMedium* medium = media->at(index)) visit(medium);
}

} // namespace

void MediaBackend::scheduleCommit(uint64, const EncodedString& paths)
{
    if (!mediaListSerializer) return;
    const IPtr<QmMedia::ITList<QmMedia::IMedium>> media =
        owned(mediaListSerializer->fromXml(paths.raw.c_str()));
    QmMedia::IVarnhold* service = backendVarnhold();
    if (service)
        forEachMedium(media.get(), [service](QmMedia::IMedium* medium) { service->scheduleCommit(medium); });
}

void MediaBackend::updateMedium(uint64 clientId, int64 mediaId, const Structures::Int8List& data)
{
    logPrintf(log(), "VarnholdBackend::updateMedium (clientId=%lld, mediaId=%lld)\n", id(clientId),
              static_cast<long long>(mediaId));
    // The stream works on the very list it is given, so the const input is copied; the copy is
    // declared first and outlives the stream.
    Structures::Int8List bytes = data;
    const IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    const IPtr<QmMedia::ITList<QmMedia::IMedium>> media =
        owned(ownMediaListSerializer->readBinary(stream.get()));
    QmMedia::IVarnhold* service = backendVarnhold();
    forEachMedium(media.get(),
                  [&](QmMedia::IMedium* medium)
                  {
                      {
                          // Entered before the service is told, so that updaterOf already finds
                          // the client if asked during the call. The inner block gives the lock
                          // back first, so the service is not called under it.
                          std::lock_guard guard(mediaMapsLock);
                          // The key is a bare pointer, but the IPtr in the entry keeps the medium
                          // alive, so its address cannot pass to another one meanwhile. A repeated
                          // update overwrites: after clients 3 and 5, updaterOf gives 5.
                          updatedMedia.insert_or_assign(
                              medium, UpdatedMedium{IPtr<QmMedia::IMedium>(medium), clientId, mediaId});
                      }
                      if (service) service->updateMedium(medium);
                  });
}

std::vector<MediaBackend::UpdatedMedium> MediaBackend::updatedMediaList()
{
    std::lock_guard guard(mediaMapsLock);
    std::vector<UpdatedMedium> list;
    for (const auto& [medium, entry] : updatedMedia)
        list.push_back(entry);
    return list;
}

std::optional<MediumUpdater> MediaBackend::updaterOf(QmMedia::IMedium* medium)
{
    std::lock_guard guard(mediaMapsLock);
    const auto found = updatedMedia.find(medium);
    if (found == updatedMedia.end()) return std::nullopt;
    return MediumUpdater{found->second.clientId, found->second.mediaId};
}

std::optional<uint64> MediaBackend::takeImportRequest(const std::string& guid)
{
    // Archive keys are upper case, whatever case the client wrote the guid in.
    const auto sameText = [&guid](const std::string& requested)
    {
        // Texts of unequal length are unequal here, without reading past the shorter one; "ab-1f"
        // matches "AB-1F". toupper is undefined for negative char values, hence the cast to uint8.
        return std::equal(requested.begin(), requested.end(), guid.begin(), guid.end(),
                          [](char a, char b) { return std::toupper(uint8(a)) == std::toupper(uint8(b)); });
    };
    std::lock_guard guard(mediaMapsLock);
    for (auto entry = importRequests.begin(); entry != importRequests.end(); ++entry)
    {
        if (!sameText(entry->first)) continue;
        // Copied out first, because erase ends the entry. Taking the request away means it is
        // credited to its client once; returning straight after keeps the dead iterator from being
        // advanced.
        const uint64 clientId = entry->second;
        importRequests.erase(entry);
        return clientId;
    }
    return std::nullopt;
}

ResultArgs MediaBackend::lookupMedium(uint64 clientId, const EncodedString& uri)
{
    logPrintf(log(), "VarnholdBackend::lookupMedium (clientId=%lld, uri=%s)\n", id(clientId),
              uri.raw.c_str());
    ResultArgs answer;
    const IPtr<FNPath> given = owned(pathFromUri(uri.raw, kPathFile));
    // The kind as the disk has it: a folder medium is looked up as a folder.
    const IPtr<FNPath> path = owned(FNPath::fromUtf8String(given->toUtf8String(), kPathFile));
    QmMedia::IVarnhold* service = backendVarnhold();
    const IPtr<QmMedia::IMedium> medium =
        owned(service && path ? service->lookupMedium(path->asInterface()) : nullptr);
    // Not found, no service and no serializer look alike to the client: an answer without data.
    if (!medium || !mediaListSerializer) return answer;
    const auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    list->addItem(medium.get());
    const IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(answer.data));
    mediaListSerializer->writeBinary(list.get(), stream.get());
    return answer;
}

RawAttributeRecord MediaBackend::getRawAttributeRecord(uint64 clientId, const Core::String& attrId)
{
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::getRawAttributeRecord (clientId=%lld, attrId=%s)\n", id(clientId),
                  attrId.c_str());
    RawAttributeRecord answer;
    QmMedia::IAttributeRecord* record = provideAttributeRecord(attrId.c_str());
    if (!record) return answer;
    String displayName(record->getDisplayName());
    displayName.toMultiByte(kCP_Utf8);
    // The name as the record has it, which need not be the text asked for. The record itself is
    // borrowed and not released here.
    answer.id = EncodedString(record->getName());
    answer.displayName = EncodedString(displayName.text8());
    answer.type = record->getType();
    answer.precision = static_cast<int16>(record->getPrecision());
    return answer;
}

BackendFileSysListenerAdapter* MediaBackend::fileSysListenerFor(uint64 clientId)
{
    // operator[] makes the client's entry on first use, and the reference lets a new listener be
    // stored in place. The map owns it; callers borrow the pointer.
    IPtr<BackendFileSysListenerAdapter>& listener = fileSysListeners[clientId].listener;
    if (!listener)
        listener = owned(new BackendFileSysListenerAdapter(
            clientId, makeWatchCallback(MessageQueue::instance(), fileSystemChangeListSerializer, clientId)));
    return listener.get();
}

BackendFileSysListenerAdapter* MediaBackend::fileSysListener(uint64 clientId)
{
    // find instead of operator[], so that merely asking does not create an entry for the client.
    const auto found = fileSysListeners.find(clientId);
    return found == fileSysListeners.end() ? nullptr : found->second.listener.get();
}

void MediaBackend::fsMonWatchPath(uint64 clientId, const EncodedString& uri, int64 flags)
{
    logPrintf(log(), "VarnholdBackend::fsMonWatchPath (clientId=%lld, uri=%s, flags=%lld)\n", id(clientId),
              uri.raw.c_str(), static_cast<long long>(flags));
    BackendFileSysListenerAdapter* listener = fileSysListenerFor(clientId);
    const IPtr<FNPath> path = owned(pathFromUri(uri.raw, kPathFolder));
    QmMedia::IVarnhold* service = backendVarnhold();
    QmMedia::IFileSysMonitor* monitor = service ? service->getFileSysObserver() : nullptr;
    // A refused registration returns before the watch and the count, so the number in folders
    // stays equal to the watchPath calls this client still has to give back.
    if (!monitor || !monitor->registerPath(listener, path->asInterface(), static_cast<int32>(flags))) return;
    monitor->watchPath(path->asInterface());
    ++fileSysListeners[clientId].folders[path->toUtf8String()];
}

void MediaBackend::fsMonUnWatchPath(uint64 clientId, const EncodedString& uri)
{
    logPrintf(log(), "VarnholdBackend::fsMonUnWatchPath (clientId=%lld, uri=%s)\n", id(clientId),
              uri.raw.c_str());
    const auto client = fileSysListeners.find(clientId);
    if (client == fileSysListeners.end()) return;
    const IPtr<FNPath> path = owned(pathFromUri(uri.raw, kPathFolder));
    QmMedia::IVarnhold* service = backendVarnhold();
    QmMedia::IFileSysMonitor* monitor = service ? service->getFileSysObserver() : nullptr;
    if (!monitor) return;
    monitor->removeRegistry(client->second.listener.get(), path->asInterface());
    // The monitor counts watches per folder for every client together: only a folder
    // this client watches gives one back, so another client's watch of it stays.
    std::map<std::string, int32>& folders = client->second.folders;
    const auto folder = folders.find(path->toUtf8String());
    if (folder == folders.end()) return;
    monitor->unWatchPath(path->asInterface());
    // Watched twice, a folder stands at 2: the first unwatch leaves 1, the second reaches 0 and
    // erases it, and a third finds no entry and returns above.
    if (--folder->second == 0) folders.erase(folder);
}

} // namespace Quelmarsh::Zentrome
