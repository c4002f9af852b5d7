/*
 * Keeps an ordered list of listeners that may change while it is being visited. notify counts its
 * nesting in depth, visitEntries walks the entries by index, and endNotification purges marked
 * entries once depth is back at 0. Until then a removal only sets a mark, which find and the visit
 * pass over.
 */
#include "core/listenerlist.h"

#include <algorithm>

namespace Quelmarsh::Model
{

using namespace Core::Events;

// depth is not copied and starts at 0: a copy made during a notification is not itself notifying.
ListenerListBase::ListenerListBase(const ListenerListBase& other)
    : entries(other.entries), allowNested(other.allowNested)
{
}

ListenerListBase& ListenerListBase::operator=(const ListenerListBase& other)
{
    entries = other.entries;
    allowNested = other.allowNested;
    return *this;
}

ListenerListBase::ListenerListBase(ListenerListBase&& other) noexcept
    : entries(std::exchange(other.entries, {})), allowNested(other.allowNested)
{
}

ListenerListBase& ListenerListBase::operator=(ListenerListBase&& other) noexcept
{
    if (this != &other) entries = std::exchange(other.entries, {});
    allowNested = other.allowNested;
    return *this;
}

bool ListenerListBase::hasLiveEntry() const
{
    return std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return !entry.removed; });
}

bool ListenerListBase::isEmpty() const
{
    return !hasLiveEntry();
}

ListenerListBase::Entries::const_iterator ListenerListBase::find(void* listener) const
{
    return std::find_if(entries.begin(), entries.end(),
                        [listener](const Entry& entry)
                        { return !entry.removed && entry.listener == listener; });
}

bool ListenerListBase::addListener(void* listener)
{
    // Marked entries do not count, so a listener removed and added again during one notification
    // gets a second entry at the end.
    if (contains(listener)) return false;
    onListenerAdded(listener);
    entries.push_back({listener, false});
    return true;
}

bool ListenerListBase::removeListener(void* listener)
{
    const auto found = find(listener);
    if (found == entries.end()) return false;
    const auto position = entries.begin() + (found - entries.cbegin());
    if (isNotifying())
    {
        // Erasing here would move later entries down one index, and the running visit would skip
        // the next listener.
        position->removed = true;
        return true;
    }
    // The hook runs while position is in use, so an override must not add or remove listeners
    // here.
    onListenerRemoved(listener);
    entries.erase(position);
    return true;
}

void ListenerListBase::removeAllListeners()
{
    if (isNotifying())
    {
        for (Entry& entry : entries)
            entry.removed = true;
        return;
    }
    // The hooks may look at the list; empty it first.
    const Entries removed = std::exchange(entries, {});
    for (const Entry& entry : removed)
        onListenerRemoved(entry.listener);
}

int32 ListenerListBase::notify(void* context, Visitor visitor)
{
    if (depth != 0)
    {
        if (!allowNested) return kNotifyRefused;
        // During a notification the array may hold nothing but marked entries, so its size alone
        // does not tell.
        if (!hasLiveEntry()) return kNotifyDone;
    }
    else if (entries.empty())
        return kNotifyDone;
    // A count rather than a flag: a nested call goes from 1 to 2 and back to 1 without purging,
    // and only the outer one reaches 0.
    ++depth;

    int32 result = kNotifyDone;
    try
    {
        result = visitEntries(context, visitor);
    }
    catch (...)
    {
        // Without this an exception would leave depth raised, and later removals would be marked
        // but never purged.
        endNotification();
        throw;
    }
    endNotification();
    return result;
}

int32 ListenerListBase::visitEntries(void* context, Visitor visitor)
{
    // Listeners appended meanwhile wait for the next notification; entries are read
    // afresh because a listener may have made the array grow.
    const size_t count = entries.size();
    // With A, B, C, if A removes B and adds D, C is still called, D at index 3 waits, and the
    // purge leaves A, C, D. The second bound covers a list that was emptied by a move meanwhile.
    for (size_t i = 0; i < count && i < entries.size(); ++i)
    {
        const Entry entry = entries[i];
        if (entry.removed || !entry.listener) continue;
        if (!visitor(context, entry.listener)) return kNotifyStopped;
    }
    return kNotifyDone;
}

void ListenerListBase::endNotification()
{
    if (--depth == 0) purgeRemoved();
}

void ListenerListBase::purgeRemoved()
{
    for (const Entry& entry : entries)
        if (entry.removed) onListenerRemoved(entry.listener);
    std::erase_if(entries, [](const Entry& entry) { return entry.removed; });
}

} // namespace Quelmarsh::Model
