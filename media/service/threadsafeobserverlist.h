#pragma once

#include "base/flock.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace Quelmarsh
{

// The observer and client lists of the media service: (element, name) entries in
// registration order under a recursive lock, each element listed at most once. The
// list holds no reference on its elements; whoever adds one keeps it alive until it
// is removed.
//
// A visit walks a copy of the entries taken under the lock, so elements added during
// a visit are not called in it, and checks under the lock before each call that the
// element is still listed, so one removed meanwhile (by any thread) is skipped. A
// callback answers true to stop the visit. Two ways to call:
// - forEach and forEachReverse call with the lock held, one entry at a time: nothing
//   can be removed while its callback runs, and the callback may add or remove
//   entries itself, since the lock is recursive.
// - forEachReferenced calls outside the lock with a reference held on the element for
//   the call (the element counts references), for callbacks that may block or take
//   locks that a list user holds.
template <class Element>
class ThreadSafeObserverList
{
public:
    struct Entry
    {
        Element* element;
        std::string name;
    };

    ThreadSafeObserverList() = default;
    ThreadSafeObserverList(const ThreadSafeObserverList&) = delete;
    ThreadSafeObserverList& operator=(const ThreadSafeObserverList&) = delete;

    // False, changing nothing, for null or an element that is listed already.
    bool add(Element* element, const char* name)
    {
        if (!element) return false;
        Base::Thread::FGuard guard(lock);
        if (findLocked(element) != entries.end()) return false;
        entries.push_back({element, name ? name : ""});
        return true;
    }

    // Removes the element's entry; the others keep their order. False when not listed.
    bool remove(Element* element)
    {
        Base::Thread::FGuard guard(lock);
        auto found = findLocked(element);
        if (found == entries.end()) return false;
        entries.erase(found);
        return true;
    }

    void clear()
    {
        Base::Thread::FGuard guard(lock);
        entries.clear();
    }

    bool contains(Element* element)
    {
        Base::Thread::FGuard guard(lock);
        return findLocked(element) != entries.end();
    }

    std::size_t count()
    {
        Base::Thread::FGuard guard(lock);
        return entries.size();
    }

    // For an owner that must keep the list unchanged across several visits: while it
    // holds the lock, no other thread adds or removes entries or starts a visit.
    Base::Thread::FLock& getLock() { return lock; }

    // The entries as they are now, in registration order.
    std::vector<Entry> snapshot()
    {
        Base::Thread::FGuard guard(lock);
        return entries;
    }

    // Oldest first; callback(const Entry&) -> bool, true stops.
    template <class Callback>
    void forEach(Callback&& callback)
    {
        const std::vector<Entry> copy = snapshot();
        visitLocked(copy.begin(), copy.end(), callback);
    }

    // Newest first.
    template <class Callback>
    void forEachReverse(Callback&& callback)
    {
        const std::vector<Entry> copy = snapshot();
        visitLocked(copy.rbegin(), copy.rend(), callback);
    }

    // Oldest first, each call outside the lock with a reference held on the element.
    template <class Callback>
    void forEachReferenced(Callback&& callback)
    {
        for (const Entry& entry : snapshot())
        {
            {
                Base::Thread::FGuard guard(lock);
                if (findLocked(entry.element) == entries.end()) continue;
                entry.element->addRef();
            }
            const bool stop = callback(entry);
            entry.element->release();
            if (stop) return;
        }
    }

private:
    typename std::vector<Entry>::iterator findLocked(Element* element)
    {
        return std::find_if(entries.begin(), entries.end(),
                            [element](const Entry& entry) { return entry.element == element; });
    }

    template <class Iterator, class Callback>
    void visitLocked(Iterator first, Iterator last, Callback& callback)
    {
        for (; first != last; ++first)
        {
            Base::Thread::FGuard guard(lock);
            if (findLocked(first->element) == entries.end()) continue;
            if (callback(*first)) return;
        }
    }

    Base::Thread::FLock lock{"FLock"};
    std::vector<Entry> entries;
};

} // namespace Quelmarsh
