/*
 * Empties entry lists from the back and collects a section's name-value pairs into a map.
 */
#include "media/content/documents/mediametaconfig.h"

namespace Quelmarsh::QmMedia::MediaMetaConfig
{

EntryList& EntryList::operator=(EntryList&& other) noexcept
{
    if (this != &other)
    {
        // Without this, the vector's own assignment would release the old entries in an order of
        // its choosing.
        clear();
        entries = std::move(other.entries);
    }
    return *this;
}

void EntryList::clear()
{
    while (!entries.empty())
        entries.pop_back();
}

PairMap pairMap(const EntryList& entries)
{
    PairMap map;
    for (const auto& entry : entries)
        if (entry->typeId == kPairEntry)
        {
            const auto& pair = static_cast<const PairEntry&>(*entry);
            map[pair.name] = pair.value;
        }
    return map;
}

} // namespace Quelmarsh::QmMedia::MediaMetaConfig
