/*
 * Answers scan-state questions from one of two sources: a cache filled by server calls, or a
 * loaded table, which takes over as soon as it holds an entry. A single path is looked up under
 * the read lock; on a miss the lock is released before the server is asked. A list is first
 * completed in the cache with one call, then its paths are answered one by one and tallied into
 * one state. Loading a table does not touch the cache, so the cache serves again if a later load
 * leaves the table empty.
 */
#include "client/facade/clientscanstates.h"

#include "client/facade/pathtext.h"
#include "client/facade/scanstatetally.h"
#include "client/facade/serveranswer.h"
#include "framework/services/logentry.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"
#include "media/model/browsestates.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/pathstate.h"

namespace Quelmarsh::Obrinet
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;
using namespace QmMedia;

namespace
{

// The state in the low four bits of a single-path answer; anything above kExcluded is
// an error.
int32 stateOfAnswer(int64 flags)
{
    // Flags of 0x12 are masked to 2. The masked value cannot be negative, so only the upper bound
    // needs a test.
    const auto state = static_cast<int32>(flags & 0xF);
    return state <= kExcluded ? state : static_cast<int32>(kError);
}

bool isRoot(IPath* path)
{
    return utf8TextOf(path) == "/";
}

// Whether every element of a restored table is a path state: the lookup relies on it,
// and the bytes come from another process.
bool holdsPathStatesOnly(const CmOrderedArray& table)
{
    // An empty table passes: loadSnapshot then reports success, while hasSnapshot stays false and
    // states are still asked for per path.
    for (int32 i = 0; i < table.getCount(); ++i)
    {
        const CmObject* element = table.at(i);
        if (!element || !element->isA(MediaService::PathState::kClassName)) return false;
    }
    return true;
}

} // namespace

ClientScanStates::ClientScanStates(IPtr<Client> connection, ILogWriter* logWriter)
    : client(std::move(connection)), log(logWriter)
{
    snapshot.setOwnership(CmContainer::kOwned);
}

ClientScanStates::~ClientScanStates() = default;

void ClientScanStates::initialize(MediaService::BrowseStates* states)
{
    // The browse states collect the browsable top-level folders of "/" themselves.
    browseStates = states;
}

ITConstList<IPath>* ClientScanStates::rootFolders() const
{
    // Null until initialize has been given browse states; getCombinedScanState then counts no
    // paths and answers kPartiallyScanned.
    return browseStates ? browseStates->getRootFolders() : nullptr;
}

bool ClientScanStates::hasSnapshot()
{
    FReadGuard guard(lock);
    return !snapshot.isEmpty();
}

int32 ClientScanStates::getScanState(IPath* path, bool* partiallyExcluded)
{
    if (partiallyExcluded) *partiallyExcluded = false;
    const std::string key = utf8TextOf(path);
    bool tableLoaded = false;
    {
        // The read lock must end with this block: fetchOne takes the write lock, and
        // getCombinedScanState takes the lock anew for the folders.
        FReadGuard guard(lock);
        tableLoaded = !snapshot.isEmpty();
        if (tableLoaded && key != "/") return fromSnapshotLocked(path, partiallyExcluded);
        // With a table loaded only "/" gets this far. Treating it as a miss keeps an answer cached
        // before the table arrived from hiding the folders' present states.
        const auto found = tableLoaded ? cache.end() : cache.find(key);
        if (found != cache.end())
        {
            if (partiallyExcluded) *partiallyExcluded = found->second.partiallyExcluded;
            return found->second.state;
        }
    }
    if (tableLoaded) return getCombinedScanState(rootFolders(), partiallyExcluded);
    // Without a table, a direct question about "/" goes to the server like one about another path;
    // only getCombinedScanState replaces it by the folders in that case too.
    return fetchOne(key, partiallyExcluded);
}

int32 ClientScanStates::fetchOne(const std::string& key, bool* partiallyExcluded)
{
    FWriteGuard guard(lock);
    // The key is looked up again because no lock was held since the first miss; a thread that
    // waited here for another's call finds that call's answer.
    const auto found = cache.find(key);
    if (found != cache.end())
    {
        if (partiallyExcluded) *partiallyExcluded = found->second.partiallyExcluded;
        return found->second.state;
    }
    const auto answer =
        askServer<Zentrome::ResultArgs>(*client, [&](Zentrome::RVarn& service)
                                        { return service.getScanState(Zentrome::EncodedString(key)); });
    if (!answer) return kError;
    const int32 state = stateOfAnswer(answer->flags);
    // Only the state bits of the answer are read, so the flag is stored as false, and
    // partiallyExcluded keeps the false that getScanState set. An error state within the answer is
    // cached like other states, whereas a failed call has returned above.
    cache[key] = {state, false};
    logPrintf(log, "ClientScanStates::getScanState [%s] -> %s PUT CACHE\n", key.c_str(),
              scanStateLogName(state).c_str());
    return state;
}

int32 ClientScanStates::fromSnapshotLocked(IPath* path, bool* partiallyExcluded)
{
    IPtr<FNPath> native = nativeCopyOf(path);
    if (!native) return kExcluded;
    const int32 state =
        MediaService::PathState::lookupState(snapshot, native->asInterface(), partiallyExcluded);
    // The lookup's kError becomes kExcluded, so a caller sees no error from a loaded table, just
    // as a path without a native copy counts as excluded.
    return state == kError ? static_cast<int32>(kExcluded) : state;
}

// Works in three steps: collect the misses under the read lock, ask the server with no lock held,
// store under the write lock. Lookups go on during the call, but two threads may ask for the same
// paths; the later answer then overwrites the earlier one.
void ClientScanStates::fetchUncached(ITConstList<IPath>& paths)
{
    const int32 count = paths.size();
    IPtr<ListAdapter<IPath>> requested = owned(new ListAdapter<IPath>);
    {
        FReadGuard guard(lock);
        for (int32 i = 0; i < count; ++i)
        {
            IPath* path = paths.at(i);
            const std::string key = utf8TextOf(path);
            const auto found = cache.find(key);
            const std::string word =
                found == cache.end() ? std::string("REQUEST")
                                     : scanStateLogName(found->second.state, found->second.partiallyExcluded);
            logPrintf(log, "ClientScanStates::_doGetScanStateList %d/%d [%s] -> %s\n", i + 1, count,
                      key.c_str(), word.c_str());
            if (found == cache.end()) requested->addItem(path);
        }
    }
    if (requested->size() == 0) return;

    const auto text = MediaIO::PathListSerializer::format(*requested);
    if (!text) return;
    const auto answer =
        askServer<Zentrome::ResultArgs>(*client, [&](Zentrome::RVarn& service)
                                        { return service.getScanStateList(Zentrome::EncodedString(*text)); });
    if (!answer) return;
    IPtr<MediaIO::PathStateListSerializer> reader = owned(new MediaIO::PathStateListSerializer);
    IPtr<ITList<IPathState>> states = owned(reader->fromXml(answer->results.raw.c_str()));
    if (!states) return;

    FWriteGuard guard(lock);
    const int32 returned = states->size();
    for (int32 i = 0; i < returned; ++i)
    {
        IPathState* entry = states->at(i);
        IPath2* path = entry ? entry->getPath() : nullptr;
        if (!path) continue;
        const int32 word = entry->getState();
        // The word combines a state with a flag bit: s | kPartiallyExcludedFlag is split into
        // state s and true, a plain s into s and false.
        const CachedState cached{word & ~kPartiallyExcludedFlag, (word & kPartiallyExcludedFlag) != 0};
        // The key is the text of the path as the server returned it, so a later lookup hits only
        // if its path has exactly the same text.
        const std::string key = utf8TextOf(path);
        cache[key] = cached;
        logPrintf(log, "ClientScanStates::_doGetScanStateList %d/%d [%s] -> %s PUT CACHE\n", i + 1, returned,
                  key.c_str(), scanStateLogName(cached.state, cached.partiallyExcluded).c_str());
    }
}

int32 ClientScanStates::getCombinedScanState(ITConstList<IPath>* paths, bool* partiallyExcluded)
{
    if (partiallyExcluded) *partiallyExcluded = false;
    const int32 count = paths ? paths->size() : 0;
    if (count == 0) return kPartiallyScanned;
    // Filling the cache first lets the loop below find its answers there. A path that the list
    // call did not bring is asked for singly by getScanState.
    if (!hasSnapshot()) fetchUncached(*paths);

    ScanStateTally tally;
    for (int32 i = 0; i < count; ++i)
    {
        IPath* path = paths->at(i);
        bool flag = false;
        // "/" contributes the combined state of its folders as one entry of the tally. The
        // recursion ends because the folder list is expected not to contain "/" itself.
        const int32 state =
            isRoot(path) ? getCombinedScanState(rootFolders(), &flag) : getScanState(path, &flag);
        tally.note(state, flag);
    }
    if (partiallyExcluded) *partiallyExcluded = tally.partiallyExcluded();
    return tally.combined();
}

ScanStateStat ClientScanStates::getScanStateStat(ITConstList<IPath>* paths)
{
    ScanStateStat stat;
    // Set for an empty list too; hasPaths tells whether the other fields come from a lookup.
    stat.valid = 1;
    if (!paths || paths->size() == 0) return stat;
    stat.hasPaths = true;
    stat.state = getCombinedScanState(paths, &stat.partiallyExcluded);
    stat.excluded = stat.state == kExcluded;
    return stat;
}

void ClientScanStates::clearCache()
{
    {
        FWriteGuard guard(lock);
        cache.clear();
    }
    logPrintf(log, "ClientScanStates::clearCache\n");
}

bool ClientScanStates::loadSnapshot(const std::vector<int8>& bytes)
{
    FWriteGuard guard(lock);
    // The old table goes before the new bytes are looked at, so a failed load leads back to the
    // cache and the server, not to outdated entries.
    snapshot.removeAll();
    if (bytes.empty()) return false;
    IPtr<FMemoryStream> stream =
        owned(new FMemoryStream(const_cast<int8*>(bytes.data()), static_cast<int64>(bytes.size())));
    bool restored = false;
    {
        // The inner block ends the archive before the stream it reads from and before the table is
        // checked.
        FNewArchive archive(stream.get(), 0, nullptr);
        restored = snapshot.restore(&archive);
    }
    // The table owns what it read, whatever the bytes said.
    snapshot.setOwnership(CmContainer::kOwned);
    if (restored && holdsPathStatesOnly(snapshot)) return true;
    // A partly restored table, or one with other elements, is dropped whole, since
    // fromSnapshotLocked would look up paths in it.
    snapshot.removeAll();
    return false;
}

} // namespace Quelmarsh::Obrinet
