#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// What one removal of a (listener, path) registration did.
struct ListenerRemoval
{
    bool removed = false;  // a registration of the text was there and went
    bool noneLeft = false; // the listener has no registration left
};

// Who listens below which watched folder, for the server's file-system observer and the
// client's monitor proxy alike. Each registration adds one (path, flags) pair and one to
// the listener's count; removing a path takes away one pair of that text and one count,
// so the two always agree: a listener registered twice for a folder keeps hearing of it
// until it removed it twice. Listeners are not referenced. Path texts compare
// case-sensitively.
//
// Every operation takes the lock; it is recursive, and the users also hold it while
// they call a listener, so a listener may register or remove from within its call.
template <class Listener>
class ListenerRegistry
{
public:
    void add(Listener* listener, FNPath* path, int32 flags)
    {
        Base::Thread::FGuard guard(lock);
        Entry& entry = entries[listener];
        ++entry.count;
        entry.registrations.push_back({IPtr<FNPath>(path), path->toUtf8String(), flags});
    }

    // Takes one registration of the path's text.
    ListenerRemoval remove(Listener* listener, const std::string& pathText)
    {
        Base::Thread::FGuard guard(lock);
        auto found = entries.find(listener);
        if (found == entries.end()) return {false, true};
        Entry& entry = found->second;
        auto registration = std::find_if(entry.registrations.begin(), entry.registrations.end(),
                                         [&](const Registration& r) { return r.text == pathText; });
        if (registration == entry.registrations.end()) return {false, false};
        entry.registrations.erase(registration);
        if (--entry.count > 0) return {true, false};
        entries.erase(found);
        return {true, true};
    }

    // Takes every registration; answers the paths they held, one per registration.
    std::vector<IPtr<FNPath>> removeAll(Listener* listener)
    {
        Base::Thread::FGuard guard(lock);
        std::vector<IPtr<FNPath>> paths;
        auto found = entries.find(listener);
        if (found == entries.end()) return paths;
        for (const Registration& registration : found->second.registrations)
            paths.push_back(registration.path);
        entries.erase(found);
        return paths;
    }

    bool isRegistered(Listener* listener)
    {
        Base::Thread::FGuard guard(lock);
        auto found = entries.find(listener);
        return found != entries.end() && found->second.count > 0;
    }

    // The listeners with a registration of the text, each once, in listener order.
    std::vector<Listener*> listenersOf(const std::string& pathText)
    {
        Base::Thread::FGuard guard(lock);
        std::vector<Listener*> listeners;
        for (const auto& [listener, entry] : entries)
            if (std::any_of(entry.registrations.begin(), entry.registrations.end(),
                            [&](const Registration& r) { return r.text == pathText; }))
                listeners.push_back(listener);
        return listeners;
    }

    Base::Thread::FLock& getLock() { return lock; }

private:
    struct Registration
    {
        IPtr<FNPath> path;
        std::string text;
        int32 flags = 0; // kept with the registration, not used
    };
    struct Entry
    {
        int32 count = 0;
        std::vector<Registration> registrations;
    };

    Base::Thread::FLock lock{"FLock"};
    std::map<Listener*, Entry> entries;
};

} // namespace Quelmarsh::QmMedia::MediaService
