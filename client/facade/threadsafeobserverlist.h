#pragma once

#include "base/flock.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{

// The client facade's list of observers: (observer, name) entries in registration
// order under a recursive lock, each observer listed at most once. No reference is
// taken: the host keeps an observer alive until it removes it.
//
// A visit walks a copy of the entries taken under the lock, so an observer added
// during a visit is not called in it. Before each call it takes the lock and checks
// that the observer is still listed, so one removed meanwhile is skipped, and it calls
// with the lock held: nothing can remove the observer while it is being called, and
// the callback may add or remove observers itself on the same thread. A callback must
// not wait for a thread that waits for this lock. It answers true to stop the visit.
template <class Observer>
class ThreadSafeObserverList
{
public:
    struct Entry
    {
        Observer* observer;
        std::string name; // UTF-8, empty when none was given
    };

    ThreadSafeObserverList() = default;
    ThreadSafeObserverList(const ThreadSafeObserverList&) = delete;
    ThreadSafeObserverList& operator=(const ThreadSafeObserverList&) = delete;

    // False, changing nothing, for null or an observer that is listed already. The name
    // is copied.
    bool add(Observer* observer, const char* name)
    {
        if (!observer) return false;
        Base::Thread::FGuard guard(lock);
        if (findLocked(observer) != entries.end()) return false;
        entries.push_back({observer, name ? name : ""});
        return true;
    }

    // Removes the observer's entry; the others keep their order. False when not listed.
    bool remove(Observer* observer)
    {
        Base::Thread::FGuard guard(lock);
        const auto found = findLocked(observer);
        if (found == entries.end()) return false;
        entries.erase(found);
        return true;
    }

    void clear()
    {
        Base::Thread::FGuard guard(lock);
        entries.clear();
    }

    std::size_t count()
    {
        Base::Thread::FGuard guard(lock);
        return entries.size();
    }

    // Oldest registration first; callback(const Entry&) answers true to stop.
    template <class Callback>
    void forEach(Callback&& callback)
    {
        visit(snapshot(), callback);
    }

    // Newest registration first.
    template <class Callback>
    void forEachReverse(Callback&& callback)
    {
        std::vector<Entry> copy = snapshot();
        std::reverse(copy.begin(), copy.end());
        visit(copy, callback);
    }

private:
    std::vector<Entry> snapshot()
    {
        Base::Thread::FGuard guard(lock);
        return entries;
    }

    template <class Callback>
    void visit(const std::vector<Entry>& copy, Callback& callback)
    {
        for (const Entry& entry : copy)
        {
            Base::Thread::FGuard guard(lock);
            if (findLocked(entry.observer) == entries.end()) continue;
            if (callback(entry)) return;
        }
    }

    typename std::vector<Entry>::iterator findLocked(Observer* observer)
    {
        return std::find_if(entries.begin(), entries.end(),
                            [observer](const Entry& entry) { return entry.observer == observer; });
    }

    Base::Thread::FLock lock{"FLock"};
    std::vector<Entry> entries;
};

} // namespace Quelmarsh::Obrinet
