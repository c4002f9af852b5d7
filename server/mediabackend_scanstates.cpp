// The scan-state, removal, external-database and database-partition operations.

#include "server/mediabackend.h"

#include "base/stringobject.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/listadapter.h"
#include "media/model/pathstateentry.h"
#include "media/service/ivarnhold.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/clientcontentsetup.h"
#include "server/scanstatecodes.h"
#include "server/uripath.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// Turns requests about folders and path lists into calls of the media service and folds the
// outcome into answers, mostly as bits in ResultArgs::flags. A scan state goes two ways:
// getScanState and getScanStateStat pack it with scanStateAnswer, while getScanStateList sends a
// list of state entries as XML. remove picks at most one of three actions from its flags, and the
// partition operations pass the service's code through partitionAnswer. A missing service is
// answered too, for instance with kError, kNo or code 1.
constexpr int64 kYes = 128;
constexpr int64 kNo = 0;
// Paired by position with the answers array in getScanStateStat: valid, hasPaths,
// partiallyExcluded, excluded. Both must change together, and the bits must stay clear of those
// scanStateAnswer sets, as they share one word.
constexpr int64 kStatBits[] = {0x10000, 0x20000, 0x40000, 0x80000};

long long id(uint64 clientId)
{
    return static_cast<long long>(clientId);
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

IPtr<FNPath> folderPath(const EncodedString& uri)
{
    return owned(pathFromUri(uri.raw, kPathFolder));
}

ResultArgs withFlags(int64 flags)
{
    ResultArgs answer;
    answer.flags = flags;
    return answer;
}

// Each path of a list, counted from 1, with the list's size.
template <class Visit>
void forEachPath(QmMedia::ITList<IPath>* paths, Visit visit)
{
    // Null entries are passed over but keep their number: of three paths with the second null, the
    // visitor gets 1 of 3 and 3 of 3. A null list counts as empty.
    const int32 count = paths ? paths->size() : 0;
    for (int32 index = 0; index < count; ++index)
        if (IPath* path = paths->at(index)) visit(index + 1, count, *path);
}

std::string textOf(IPath& path)
{
    // The cast is unchecked, so the path must really be an IPath2. A path with no native form
    // gives an empty text, which keeps the log lines working.
    const IPtr<FNPath> native = owned(FNPath::asNative(static_cast<IPath2*>(&path)));
    return native ? native->toUtf8String() : std::string();
}

} // namespace

ResultArgs MediaBackend::getScanState(uint64 clientId, const EncodedString& uri)
{
    const IPtr<FNPath> path = folderPath(uri);
    QmMedia::IVarnhold* service = backendVarnhold();
    bool partiallyExcluded = false;
    const int32 state =
        service ? service->getScanState(path->asInterface(), &partiallyExcluded) : QmMedia::kError;
    if (gLogLevel >= 3)
        logPrintf(log(), "MediaBackend::getScanState (clientId=%lld) [%s] -> %s\n", id(clientId),
                  path->toUtf8String().c_str(), scanStateText(state, partiallyExcluded).c_str());
    return withFlags(scanStateAnswer(state, partiallyExcluded));
}

ResultArgs MediaBackend::getScanStateStat(uint64 clientId, const EncodedString& paths)
{
    // readPathList returns a new reference as a bare FUnknown, which owned gives back at the end.
    // The cast relies on the reader having built a list of IPath.
    const auto list = owned(static_cast<QmMedia::ITList<IPath>*>(readPathList(paths)));
    if (gLogLevel >= 3)
        forEachPath(list.get(),
                    [&](int32 number, int32 count, IPath& path)
                    {
                        logPrintf(log(), "MediaBackend::getScanStateStat  (clientId=%lld) %d/%d ... [%s]\n",
                                  id(clientId), number, count, textOf(path).c_str());
                    });
    QmMedia::IVarnhold* service = backendVarnhold();
    const QmMedia::ScanStateStat stat =
        service ? service->getScanStateStat(list.get()) : QmMedia::ScanStateStat{};
    // The flag is a bit inside the state word here, unlike in getScanState, which gets it as a
    // separate bool. kError is ruled out first, as it is a code and not a set of bits.
    const bool partiallyExcludedState =
        stat.state != QmMedia::kError && (stat.state & QmMedia::kPartiallyExcludedFlag);
    const int32 state = partiallyExcludedState ? stat.state & ~QmMedia::kPartiallyExcludedFlag : stat.state;
    int64 flags = scanStateAnswer(state, partiallyExcludedState);
    const bool answers[] = {stat.valid != 0, stat.hasPaths, stat.partiallyExcluded, stat.excluded};
    // With valid and excluded set and the others not, this adds 0x10000 | 0x80000 = 0x90000. The
    // partiallyExcluded answer is the stat's own field, separate from the bit taken out of the
    // state.
    for (size_t index = 0; index < std::size(answers); ++index)
        if (answers[index]) flags |= kStatBits[index];
    return withFlags(flags);
}

ResultArgs MediaBackend::getScanStateList(uint64 clientId, const EncodedString& paths)
{
    const auto list = owned(static_cast<QmMedia::ITList<IPath>*>(readPathList(paths)));
    if (gLogLevel >= 3)
        logPrintf(log(), "MediaBackend::getScanStateList  (clientId=%lld) for %d items ...\n", id(clientId),
                  list ? list->size() : 0);
    QmMedia::IVarnhold* service = backendVarnhold();
    const auto states = owned(new QmMedia::ListAdapter<QmMedia::IPathState>);
    forEachPath(
        list.get(),
        [&](int32 number, int32 count, IPath& path)
        {
            bool partiallyExcluded = false;
            const int32 state = service ? service->getScanState(&path, &partiallyExcluded) : QmMedia::kError;
            const IPtr<FNPath> native = owned(FNPath::asNative(static_cast<IPath2*>(&path)));
            // An entry has one state word, so the bool is put back in as a bit, the reverse of the
            // split in getScanStateStat. The log line below uses the two apart.
            const int32 word = partiallyExcluded ? state | QmMedia::kPartiallyExcludedFlag : state;
            const auto entry = owned<QmMedia::IPathState>(
                new MediaIO::PathStateEntry(word, native ? native->asInterface() : nullptr));
            states->addItem(entry.get());
            if (gLogLevel >= 4)
                logPrintf(log(), "MediaBackend::getScanStateList  (clientId=%lld) %d/%d ... [%s] -> [%s]\n",
                          id(clientId), number, count, textOf(path).c_str(),
                          scanStateText(state, partiallyExcluded).c_str());
        });
    ResultArgs answer;
    // Checked only after the states are gathered, so without a serializer the log still shows them
    // while the client gets an empty answer.
    if (!pathStateListSerializer) return answer;
    const auto text = owned(new StringObject);
    pathStateListSerializer->toXml(states.get(), static_cast<IString*>(text.get()));
    answer.results = EncodedString(text->getText8());
    return answer;
}

void MediaBackend::remove(uint64 clientId, const EncodedString& uri, int64 flags)
{
    const bool removing = flags & RemoveFlags::kRemove;
    const bool forRescan = flags & RemoveFlags::kForRescan;
    const bool excluding = flags & RemoveFlags::kExclude;
    const bool stopScanning = flags & RemoveFlags::kStopScanning;
    const bool fromDatabase = flags & RemoveFlags::kRemoveFromDatabase;
    logPrintf(log(),
              "VarnholdBackend::remove (clientId=%lld, uri=%s, remove=%s, forRescan=%s, exclude=%s, "
              "stopScanning=%s, removeFromDatabase=%s, )\n",
              id(clientId), uri.raw.c_str(), yesNo(removing), yesNo(forRescan), yesNo(excluding),
              yesNo(stopScanning), yesNo(fromDatabase));
    const IPtr<FNPath> path = folderPath(uri);
    QmMedia::IVarnhold* service = backendVarnhold();
    // The first flag that fits wins: with kRemove and kExclude both set, only the removal happens.
    // forRescan counts for a removal alone and stopScanning for an exclusion alone; fromDatabase
    // goes to whichever action is taken.
    if (removing)
    {
        if (service) service->remove(path->asInterface(), fromDatabase, forRescan);
    }
    else if (excluding)
    {
        if (service) service->exclude(path->asInterface(), fromDatabase, stopScanning);
    }
    else if (FArchiveManager::isArchivePath(path.get()) &&
             FArchiveManager::instance()->isRegisteredUrl(path.get()))
    {
        // With neither flag, a path in an archive known to the archive manager is taken out of
        // this client's content set-up, and the service is not called. Other paths are left alone.
        ClientContentSetup::forClient(clientId)->remove(uri, fromDatabase);
    }
}

ResultArgs MediaBackend::externalDatabaseMounted(uint64 clientId, const EncodedString& uri)
{
    const IPtr<FNPath> path = folderPath(uri);
    QmMedia::IVarnhold* service = backendVarnhold();
    // No service gives the same kNo as a database that is not mounted; only the answer's one value
    // reaches the client.
    const bool mounted = service && service->externalDatabaseMounted(path->asInterface());
    logPrintf(log(), "MediaBackend::externalDatabaseMounted - ... (clientId=%lld) [path=%s] [res=%s]\n",
              id(clientId), path->toUtf8String().c_str(), mounted ? "True" : "False");
    return withFlags(mounted ? kYes : kNo);
}

ResultArgs MediaBackend::externalDatabaseExist(uint64 clientId, const EncodedString& uri)
{
    const IPtr<FNPath> path = folderPath(uri);
    QmMedia::IVarnhold* service = backendVarnhold();
    const bool exists = service && service->externalDatabaseExist(path->asInterface());
    logPrintf(log(), "MediaBackend::externalDatabaseExist - ... (clientId=%lld) [path=%s] [res=%s]\n",
              id(clientId), path->toUtf8String().c_str(), exists ? "True" : "False");
    return withFlags(exists ? kYes : kNo);
}

ResultArgs MediaBackend::createDatabasePartition(uint64 clientId, const EncodedString& uri, int64 value)
{
    const IPtr<FNPath> path = folderPath(uri);
    const std::string text = path->toUtf8String();
    logPrintf(log(), "MediaBackend::createDatabasePartition - ... (clientId=%lld) [path=%s] ...\n",
              id(clientId), text.c_str());
    QmMedia::IVarnhold* service = backendVarnhold();
    // Without a service, code 1 goes through partitionAnswer as a service code would, so the flags
    // and the logged name still come from one source.
    const tresult code = service ? service->createDatabasePartition(path->asInterface(), value & 0x1) : 1;
    const PartitionAnswer outcome = partitionAnswer(code);
    logPrintf(log(), "MediaBackend::createDatabasePartition - ... (clientId=%lld) [path=%s] [res=%s]\n",
              id(clientId), text.c_str(), outcome.name);
    return withFlags(outcome.flags);
}

ResultArgs MediaBackend::removeDatabasePartition(uint64 clientId, const EncodedString& uri, int64 value)
{
    const IPtr<FNPath> path = folderPath(uri);
    const std::string text = path->toUtf8String();
    logPrintf(log(), "MediaBackend::removeDatabasePartition - ... (clientId=%lld) [path=%s] ...\n",
              id(clientId), text.c_str());
    QmMedia::IVarnhold* service = backendVarnhold();
    // Only bits 0x2 and 0x4 are read: a value of 6 passes both on, 2 the first alone, and 1, the
    // bit createDatabasePartition looks at, neither.
    const tresult code =
        service ? service->removeDatabasePartition(path->asInterface(), value & 0x2, value & 0x4) : 1;
    const PartitionAnswer outcome = partitionAnswer(code);
    logPrintf(log(), "MediaBackend::removeDatabasePartition - ... (clientId=%lld) [path=%s] [res=%s]\n",
              id(clientId), text.c_str(), outcome.name);
    return withFlags(outcome.flags);
}

} // namespace Quelmarsh::Zentrome
