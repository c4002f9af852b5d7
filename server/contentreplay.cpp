/*
 * Replays the content that clients declared in their setup records into the media service. Each
 * record is processed through handlers that register attributes, import or remove libraries and
 * start factory scans, while a ClientInfo collects the client's name, attribute id and library
 * paths. That info then goes back to the record and serves to schedule the tagging, so it is
 * complete only after processing. Imported or not, a library with a valid id is watched, and a
 * change to its file queues a fresh import. Missing backends are tolerated by leaving out their
 * steps.
 */
#include "server/contentreplay.h"

#include "cm/cmtime.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/logentry.h"
#include "media/content/archives/content.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/qyxsoundmonitorimp.h"
#include "media/model/iattributerecord.h"
#include "media/model/pattributes.h"
#include "media/model/utf8strings.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "media/service/ivarnholdsetup.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/factoryincludes.h"
#include "server/uripath.h"
#include "server/zentromedefaults.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Quelmarsh::Zentrome
{
namespace
{

using ClientInfo = ClientContentSetup::ClientInfo;

// Bits of a content archive's metaDataUpdateFlags the replay reads.
constexpr uint64 kImportAgain = 0x1;     // import even when nothing says the library changed
constexpr uint64 kNotRemembered = 0x4;   // a new library is not kept among the external archives
constexpr int32 kHighestReplayedType = 6; // attribute types above are the service's own

std::string utf8Of(String text)
{
    // text8 is tested as well, because building a std::string from a null pointer is undefined.
    return QmMedia::makeUtf8(text) && text.text8() ? std::string(text.text8()) : std::string();
}

String wideOf(const Core::String& utf8)
{
    String wide;
    wide.fromUTF8(utf8.c_str());
    return wide;
}

// The text form of an id: exactly 32 hexadecimal digits.
bool parseIdText(const Core::String& text, FUID& id)
{
    // The cast keeps characters above 127 from reaching isxdigit as negative numbers, which is
    // undefined. With 31 digits the length test fails and id is not touched.
    const bool digits = text.size() == 32 && std::all_of(text.begin(), text.end(),
                                                         [](char c) { return std::isxdigit(uint8(c)) != 0; });
    return digits && id.fromString(text.c_str());
}

// The client's name from its configuration, empty without one.
String clientNameOf(const ClientContentSetup& record)
{
    const IPtr<QmMedia::PAttributes> attributes = record.clientAttributes();
    FVariant value;
    // The name may be held as 8-bit or 16-bit text, so both are tried below.
    if (!attributes || attributes->get("VH_CLIENT_NAME", value) != kResultOk) return String();
    if (const char8* text = value.getString8()) return String(text);
    if (const char16* text = value.getString16()) return String(text);
    return String();
}

bool replayAttribute(ClientInfo& info, const AttributeRegistration& entry)
{
    if (entry.attrType > kHighestReplayedType) return true;
    if (!info.name.isEmpty())
    {
        const std::string name = utf8Of(info.name);
        // An attribute belongs to the client when its id contains the client's name: "Pad.main"
        // does for a client "Pad". A later match replaces an earlier one, and the tagging uses the
        // last.
        if (entry.attrId.find(name) != std::string::npos) info.appAttributeId = entry.attrId;
    }
    QmMedia::IVarnholdSetup* setup = backendVarnholdSetup();
    String displayName = wideOf(entry.attrName);
    if (setup && setup->registerAttribute(entry.attrId.c_str(), displayName.text16(), entry.attrType,
                                          entry.precision, static_cast<uint32>(entry.flags), nullptr) == kResultOk)
        return true;
    // Refused (registered before, perhaps by another client): the databases still get
    // the column of the attribute the service knows under that id.
    QmMedia::IVarnhold* service = backendVarnhold();
    QmMedia::IVarnholdServerBackend* server = backendVarnholdServer();
    QmMedia::IAttributeRecord* known = service ? service->lookupAttributeRecord(entry.attrId.c_str()) : nullptr;
    if (known && server) server->addAttributeToDatabase(known);
    return true;
}

bool replayFactoryScan(const FactoryScan& entry)
{
    // Answers true only when a scan was handed to the service: entries without the factory flag,
    // folders already included and a missing service all give false.
    if (!(entry.flags & IncludeFlags::kFactoryScan)) return false;
    if (factoryUriAlreadyIncluded(entry.uri.raw)) return false;
    QmMedia::IVarnhold* service = backendVarnhold();
    if (!service) return false;
    const IPtr<FNPath> path = owned(pathFromUri(entry.uri.raw, kPathFolder));
    service->include(path->asInterface(), entry.flags & IncludeFlags::kForceRescan,
                     entry.flags & IncludeFlags::kUrgent, entry.flags & IncludeFlags::kSyncronous,
                     entry.flags & IncludeFlags::kFactoryScan, entry.flags & IncludeFlags::kQuickRescan, false);
    return true;
}

// Whether the library file is not newer than the time the content manager stored for
// the library; false when either time is missing.
bool unchangedSinceStored(QmMedia::ContentManager& manager, const FUID& guid, FNPath* libraryPath)
{
    CmTime stored;
    CmTime modified;
    CmTime created;
    FNFileSystem* files = FNFileSystem::instance();
    // Equal times count as unchanged: stored 100 and modified 100 need no import, modified 101
    // does. A missing time gives false, which makes the caller import.
    return manager.getArchiveTime(guid, stored) && files && files->getDates(libraryPath, modified, created) &&
           modified.seconds() <= stored.seconds();
}

// Registration comes first, whatever the flags say, and a true answer from it leads to an import;
// the library is also remembered unless bit 0x4 is set. Otherwise bit 0x1 forces the import.
// Without that bit, a metadata-only client imports when the file is newer than the stored time,
// and other clients do not import. Flags 0x5 thus import in both cases but never remember.
bool shouldImport(QmMedia::ContentManager& manager, const ContentArchiveImp& archive, const FUID& guid,
                  FNPath* libraryPath, bool metaDataOnly)
{
    const uint64 flags = archive.metaDataUpdateFlags;
    if (manager.registerClientArchive(libraryPath, guid))
    {
        if (!(flags & kNotRemembered)) manager.addExternalArchive(libraryPath);
        return true;
    }
    if (metaDataOnly && !(flags & kImportAgain)) return !unchangedSinceStored(manager, guid, libraryPath);
    return (flags & kImportAgain) != 0;
}

// What runs when the archive monitor sees the library file change: the open archive
// reads its file again and the metadata is imported anew.
void reimport(const ContentArchiveImp& archive)
{
    // The job was queued earlier, so the monitor may have been stopped before it runs.
    if (QmMedia::QyxSoundMonitorImp::instance().isStopped()) return;
    QmMedia::LibraryImportRecord view = archive.view();
    FArchiveManager::instance()->reopenArchive(String(archive.guid.c_str()));
    // Set on this copy of the view, so the flags kept in archive stay as the client declared them.
    view.metaDataUpdateFlags |= kImportAgain;
    if (QmMedia::IVarnhold* service = backendVarnhold()) service->importMetaData(view);
}

void replayOne(uint64 clientId, ClientContentSetup& record, ILogWriter* log)
{
    logPrintf(log, "MediaBackend::performAndCheckClientContentSetupDone - checkAndSetProcess - (clientId=%lld)\n",
              static_cast<long long>(clientId));
    ClientInfo info;
    if (const String name = clientNameOf(record); !name.isEmpty())
    {
        ZentromeDefaults::instance().addClient(name);
        info.name = name;
        // The list is filled by registerContent during processing. A client without a name gets
        // none here.
        info.setPaths(owned(new ClientContentSetup::PathList));
    }

    ClientContentSetup::Handlers handlers;
    handlers.onGroupDefine = [](const GroupDefine&) { return true; };
    handlers.onTagGrouping = [](const TagGrouping&) { return true; };
    handlers.onArchiveFile = [](const ArchiveFiles&) { return true; };
    handlers.onAttributeRegistration = [&info](const AttributeRegistration& entry)
    { return replayAttribute(info, entry); };
    handlers.onRemovedArchiveFile = [](const ArchiveFiles& entry)
    { return processUnregisterArchiveFile(entry.uri.raw); };
    handlers.onContentArchive = [&](const ContentArchiveImp& entry) { return registerContent(info, entry, record); };
    handlers.onFactoryScan = replayFactoryScan;
    record.process(handlers);

    // Comes after process, whose handlers fill info through references.
    record.setClientInfo(info);
    QmMedia::IVarnholdServerBackend* server = backendVarnholdServer();
    if (!server) return;
    const IPtr<ClientContentSetup::PathList> paths = info.paths();
    if (paths && paths->size() > 0) server->scheduleClientContentTagging(info.appAttributeId.c_str(), paths.get());
    // This and the next call are made even when the client brought no paths and no tagging was
    // scheduled.
    server->clientProceed();
    server->clientContentInitEnd();
}

} // namespace

void replayContentSetups(const ClientContentSetup::ClientRecords& claimed, ILogWriter* log)
{
    for (const auto& [clientId, record] : claimed)
        replayOne(clientId, *record, log);
    // Saved once after the last client, so the changes of all records go into one save.
    if (QmMedia::ContentManager* manager = QmMedia::ContentManager::instance()) manager->save();
    ZentromeDefaults::instance().save();
}

bool registerContent(ClientInfo& info, const ContentArchiveImp& archive, const ClientContentSetup& record)
{
    const bool metaDataOnly = record.isMetaDataOnly();
    const IPtr<FNPath> libraryPath = owned(pathFromUri(archive.libraryPath, kPathFile));
    FUID guid;
    // An entry with a malformed id is passed over before it leaves a trace: no path added, nothing
    // imported, nothing watched. The answer is still true.
    if (!parseIdText(archive.guid, guid)) return true;

    const QmMedia::LibraryImportRecord view = archive.view();
    const IPtr<FNPath> basePath = owned(pathFromUri(view.libraryBasePath, kPathFolder));
    info.addPath(basePath->asInterface());

    QmMedia::ContentManager* manager = QmMedia::ContentManager::instance();
    QmMedia::IVarnhold* service = backendVarnhold();
    // The service is tested last on purpose of order: shouldImport also registers the library, and
    // that happens even when no service is there to import it.
    if (manager && shouldImport(*manager, archive, guid, libraryPath.get(), metaDataOnly) && service)
        service->importMetaData(view);

    // The callback outlives this call, so it holds its own copy of archive. It merely posts a job,
    // which leaves reopening and importing to the queue.
    QmMedia::QyxSoundMonitorImp::instance().watch(
        libraryPath->asInterface(),
        [archive]() { getGlobalJobQueue().post([archive] { reimport(archive); }); });
    return true;
}

bool processUnregisterArchiveFile(std::string_view uri)
{
    const IPtr<FNPath> path = owned(pathFromUri(uri, kPathFile));
    const std::string text = path->toUtf8String();
    QmMedia::ContentManager* manager = QmMedia::ContentManager::instance();
    if (!manager) return true;
    // The content's own URL or a path inside it; a URL that merely starts the same
    // text ("…/Lib" before "…/Library") is another content.
    QmMedia::Content* content = manager->findContent(
        [&text](const QmMedia::Content& candidate)
        {
            String url;
            candidate.url(url);
            const std::string prefix = utf8Of(url);
            // An empty URL must be ruled out, since every text starts with it. For "/a/Lib", the
            // text "/a/Lib/x" matches through the slash at the prefix's end, while "/a/Library"
            // has an "r" there and does not.
            return !prefix.empty() && text.starts_with(prefix) &&
                   (text.size() == prefix.size() || text[prefix.size()] == '/');
        });
    if (content) manager->removeArchive(content);
    return true;
}

} // namespace Quelmarsh::Zentrome
