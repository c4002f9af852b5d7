/*
 * Keeps a map from listener to its registrations and answers who listens to a path text. Adding
 * creates a listener's entry on first use, and taking its last registration erases the entry, so a
 * listener in the map has a count above zero. Each operation holds the lock from lookup to result.
 */
#include "media/service/scanning/listenerregistry.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

void ListenerRegistry::add(IFileSystemListener* listener, FNPath* path, int32 flags)
{
    Base::Thread::FGuard guard(lock);
    // The lookup creates a missing entry with count 0, which the next line raises to 1.
    Entry& entry = entries[listener];
    ++entry.count;
    entry.registrations.push_back({IPtr<FNPath>(path), path->toUtf8String(), flags});
}

ListenerRegistry::Removal ListenerRegistry::remove(IFileSystemListener* listener, const std::string& pathText)
{
    Base::Thread::FGuard guard(lock);
    auto found = entries.find(listener);
    // An unknown listener also reports noneLeft, while a known one without this text reports false
    // for both.
    if (found == entries.end()) return {false, true};
    Entry& entry = found->second;
    auto registration = std::find_if(entry.registrations.begin(), entry.registrations.end(),
                                     [&](const Registration& r) { return r.text == pathText; });
    if (registration == entry.registrations.end()) return {false, false};
    // Only one pair goes. With a folder added twice, the first removal answers {true, false} and
    // the second {true, true}.
    entry.registrations.erase(registration);
    if (--entry.count > 0) return {true, false};
    entries.erase(found);
    return {true, true};
}

std::vector<IPtr<FNPath>> ListenerRegistry::removeAll(IFileSystemListener* listener)
{
    Base::Thread::FGuard guard(lock);
    std::vector<IPtr<FNPath>> paths;
    auto found = entries.find(listener);
    if (found == entries.end()) return paths;
    // The paths are copied out first, because erasing the entry destroys its registrations.
    for (const Registration& registration : found->second.registrations)
        paths.push_back(registration.path);
    entries.erase(found);
    return paths;
}

bool ListenerRegistry::isRegistered(IFileSystemListener* listener)
{
    Base::Thread::FGuard guard(lock);
    auto found = entries.find(listener);
    return found != entries.end() && found->second.count > 0;
}

std::vector<IFileSystemListener*> ListenerRegistry::listenersOf(const std::string& pathText)
{
    Base::Thread::FGuard guard(lock);
    std::vector<IFileSystemListener*> listeners;
    for (const auto& [listener, entry] : entries)
        if (std::any_of(entry.registrations.begin(), entry.registrations.end(),
                        [&](const Registration& r) { return r.text == pathText; }))
            listeners.push_back(listener);
    return listeners;
}

} // namespace Quelmarsh::QmMedia::MediaService
