#pragma once

#include "base/frwlock.h"
#include "base/iptr.h"
#include "cm/cmorderedarray.h"
#include "core/referenceimpl.h"
#include "framework/services/ilogwriter.h"
#include "media/model/itlist.h"
#include "media/service/scanstate.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Quelmarsh
{
class IPath;
class IPath2;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{
class BrowseStates;
}

namespace Quelmarsh::Obrinet
{

class Client;

// The client's answers to scan-state questions. Until the server sends its first
// scan-state table, states are asked for per path (a list's uncached paths in one call)
// and kept in a cache by path text; once a table is loaded every single path is answered
// from it without a remote call, below an excluded folder and outside every entry as
// excluded. "/" stands for the browsable top-level folders that the browse states hold.
//
// Lookups share the read lock; filling, loading and clearing take the write lock. The
// single-path fetch holds the write lock across its remote call, so two threads that miss
// the same path make one call. When the server is lost during a wait, a single path
// answers kError uncached and a list fetch changes nothing.
class ClientScanStates final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    ClientScanStates(IPtr<Client> client, ILogWriter* logWriter);
    ~ClientScanStates() override;

    // Keeps the browse states (a reference), whose top-level folders stand for "/".
    void initialize(QmMedia::MediaService::BrowseStates* browseStates);

    int32 getScanState(IPath* path, bool* partiallyExcluded);
    int32 getCombinedScanState(QmMedia::ITConstList<IPath>* paths, bool* partiallyExcluded);
    QmMedia::ScanStateStat getScanStateStat(QmMedia::ITConstList<IPath>* paths);
    // Empties the per-path cache; a loaded table stays.
    void clearCache();
    // Replaces the table with the one in the bytes (a binary object archive of path
    // states); false, the table left empty, when they do not restore.
    bool loadSnapshot(const std::vector<int8>& bytes);
    bool hasSnapshot();

private:
    struct CachedState
    {
        int32 state = 0;
        bool partiallyExcluded = false;
    };

    // Asks the server under the write lock, unless another thread cached the key first.
    int32 fetchOne(const std::string& key, bool* partiallyExcluded);
    // The state of a path other than "/" in the loaded table; the read lock is held.
    int32 fromSnapshotLocked(IPath* path, bool* partiallyExcluded);
    // Fetches the list's uncached paths in one call and caches the answer.
    void fetchUncached(QmMedia::ITConstList<IPath>& paths);
    QmMedia::ITConstList<IPath>* rootFolders() const;

    IPtr<Client> client;
    IPtr<ILogWriter> log;
    IPtr<QmMedia::MediaService::BrowseStates> browseStates;

    Base::Thread::FRwLock lock{"FRwLock"};
    std::unordered_map<std::string, CachedState> cache; // under lock
    CmOrderedArray snapshot;                            // under lock; owns its path states
};

} // namespace Quelmarsh::Obrinet
