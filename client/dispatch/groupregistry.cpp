/*
 * Keeps each group alive in a map, by id, from its creation until the group asks to be removed or
 * the registry goes. A group gets a raw pointer back to the registry and calls remove through it
 * when it has finished. The map is read and changed under the mutex.
 */
#include "client/dispatch/groupregistry.h"

#include "client/dispatch/group.h"
#include "client/dispatch/notenoughmemory.h"

namespace Quelmarsh::Dispatcher::Detail
{

GroupRegistry::GroupRegistry() : mutex(Threading::Mutex::create())
{
    if (!mutex) throw NotEnoughMemory();
}

GroupRegistry::~GroupRegistry()
{
    std::map<uint64, std::shared_ptr<Group>> dropped;
    {
        const Threading::MutexGuard guard(*mutex);
        dropped.swap(groups);
    }
    // A group held elsewhere outlives the registry; with the pointer cleared, its later removal is
    // skipped instead of reaching a destroyed object.
    for (auto& [id, group] : dropped)
        group->registry.store(nullptr);
}

std::shared_ptr<Group> GroupRegistry::create()
{
    auto group = std::make_shared<Group>();
    const Threading::MutexGuard guard(*mutex);
    groups.emplace(group->id(), group);
    group->registry.store(this);
    return group;
}

void GroupRegistry::remove(const Group& group)
{
    std::shared_ptr<Group> removed;
    const Threading::MutexGuard guard(*mutex);
    const auto found = groups.find(group.id());
    if (found == groups.end()) return;
    // Destroyed after the mutex is free: a group's destructor may free tasks whose
    // functions hold anything.
    removed = std::move(found->second);
    groups.erase(found);
}

bool GroupRegistry::contains(uint64 groupId) const
{
    const Threading::MutexGuard guard(*mutex);
    return groups.count(groupId) != 0;
}

size_t GroupRegistry::size() const
{
    const Threading::MutexGuard guard(*mutex);
    return groups.size();
}

} // namespace Quelmarsh::Dispatcher::Detail
