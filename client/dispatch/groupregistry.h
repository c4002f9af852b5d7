#pragma once

#include "base/ftypes.h"
#include "system/threading/mutex.h"

#include <map>
#include <memory>

namespace Quelmarsh::Dispatcher::Detail
{

class Group;

// The dispatcher's groups by id: the one long-lived strong reference to each group.
// Lock order: a group's lock may be held while the registry's mutex is taken, never
// the other way round.
class GroupRegistry
{
public:
    // NotEnoughMemory when the system refuses the mutex.
    GroupRegistry();
    // Drops every group reference; groups held elsewhere forget the registry.
    ~GroupRegistry();
    GroupRegistry(const GroupRegistry&) = delete;
    GroupRegistry& operator=(const GroupRegistry&) = delete;

    // A new group, registered under its id.
    std::shared_ptr<Group> create();
    // Drops the registry's reference, which may destroy the group; nothing when the
    // group is not (or no longer) registered.
    void remove(const Group& group);

    bool contains(uint64 groupId) const;
    size_t size() const;

private:
    std::map<uint64, std::shared_ptr<Group>> groups;
    std::unique_ptr<Threading::Mutex> mutex;
};

} // namespace Quelmarsh::Dispatcher::Detail
