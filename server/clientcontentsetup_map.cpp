// The process-wide set-up map: one record per client id, ascending.
#include "base/flock.h"
#include "server/clientcontentsetup.h"

namespace Quelmarsh::Zentrome
{

namespace
{

// The lock covers the map alone. A record that was handed out is used after the lock is free, kept
// alive by the caller's own reference and guarded by its own lock.
struct SetupMap
{
    Base::Thread::FLock lock{"FLock"};
    std::map<uint64, ClientContentSetup::Record> records;
};

SetupMap& setupMap()
{
    static SetupMap map;
    return map;
}

} // namespace

ClientContentSetup::Record ClientContentSetup::forClient(uint64 clientId)
{
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    auto found = map.records.find(clientId);
    // Search and insertion share one guard, so two threads asking for the same new id get the same
    // record.
    if (found == map.records.end())
        found = map.records.emplace(clientId, owned(new ClientContentSetup)).first;
    return found->second;
}

bool ClientContentSetup::hasClient(uint64 clientId)
{
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    return map.records.count(clientId) != 0;
}

void ClientContentSetup::dropClient(uint64 clientId)
{
    // Declared before the guard and therefore destroyed after it: if this is the last reference,
    // the record is torn down with the map already unlocked.
    Record dropped;
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    const auto found = map.records.find(clientId);
    if (found == map.records.end()) return;
    dropped = std::move(found->second);
    map.records.erase(found);
}

std::vector<uint64> ClientContentSetup::clientIds()
{
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    std::vector<uint64> ids;
    ids.reserve(map.records.size());
    for (const auto& [id, record] : map.records)
        ids.push_back(id);
    return ids;
}

ClientContentSetup::ClientRecords ClientContentSetup::clientsToProcess()
{
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    ClientRecords claimed;
    // Each claim takes the record's lock inside the map's, the order all code must keep. A claimed
    // record is not answered again while its run is open, so the caller has to process what it
    // receives.
    for (const auto& [id, record] : map.records)
        if (record->checkAndSetProcess()) claimed.emplace_back(id, record);
    return claimed;
}

ClientContentSetup::ClientRecords ClientContentSetup::allClients()
{
    SetupMap& map = setupMap();
    Base::Thread::FGuard guard(map.lock);
    // Copying the pairs adds a reference to each record, so the answer stays usable after
    // dropClient.
    return {map.records.begin(), map.records.end()};
}

} // namespace Quelmarsh::Zentrome
