#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/uniquefunction.h"

#include <unordered_map>

namespace Quelmarsh::Core
{

// Values kept under numeric ids. The map never owns the values: whoever fills it
// keeps them alive and removes their items before releasing them.
class IdentityMap
{
public:
    // The first of n new ids; ids start at 1 and are never handed out twice.
    uint64 reserveIds(uint64 n);
    // The item under the id becomes the given one.
    void insert(uint64 id, const Any& item);
    // The item, or an empty Any.
    const Any& find(uint64 id) const;
    bool erase(uint64 id);
    bool isEmpty() const { return items.empty(); }
    // Visits the items in the map's order until the visitor answers false; true when
    // every item was visited.
    bool applyItems(const UniqueFunction<bool(const Any&)>& visitor) const;

private:
    uint64 lastId = 0;
    std::unordered_map<uint64, Any> items;
    Any emptyItem;
};

} // namespace Quelmarsh::Core
