/*
 * Looks values up by number and hands out ids from a counter that erasing an item does not turn
 * back.
 */
#include "core/identitymap.h"

namespace Quelmarsh::Core
{

uint64 IdentityMap::reserveIds(uint64 n)
{
    // From a new map, reserveIds(3) returns 1 and takes 1 to 3; the next call returns 4.
    const uint64 first = lastId + 1;
    lastId += n;
    return first;
}

void IdentityMap::insert(uint64 id, const Any& item)
{
    items.insert_or_assign(id, item);
}

const Any& IdentityMap::find(uint64 id) const
{
    auto found = items.find(id);
    return found == items.end() ? emptyItem : found->second;
}

bool IdentityMap::erase(uint64 id)
{
    return items.erase(id) != 0;
}

bool IdentityMap::applyItems(const UniqueFunction<bool(const Any&)>& visitor) const
{
    for (const auto& [id, item] : items)
        if (!visitor(item)) return false;
    return true;
}

} // namespace Quelmarsh::Core
