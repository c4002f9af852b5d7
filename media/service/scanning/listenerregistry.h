#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh
{
class IFileSystemListener;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Who listens below which watched folder. Each registration adds one (path, flags)
// pair and one to the listener's count; removing a path takes away one pair of that
// text and one count, so the two always agree. Listeners are not referenced. Path
// texts compare case-sensitively.
//
// Every operation takes the lock; it is recursive, and the observer also holds it
// while it calls a listener.
class ListenerRegistry
{
public:
    void add(IFileSystemListener* listener, FNPath* path, int32 flags);
    struct Removal
    {
        bool removed = false;  // a registration of the text was there and went
        bool noneLeft = false; // the listener has no registration left
    };
    // Takes one registration of the path's text.
    Removal remove(IFileSystemListener* listener, const std::string& pathText);
    // Takes every registration; answers the paths they held, one per registration.
    std::vector<IPtr<FNPath>> removeAll(IFileSystemListener* listener);
    bool isRegistered(IFileSystemListener* listener);
    // The listeners with a registration of the text, each once, in listener order.
    std::vector<IFileSystemListener*> listenersOf(const std::string& pathText);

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
    std::map<IFileSystemListener*, Entry> entries;
};

} // namespace Quelmarsh::QmMedia::MediaService
