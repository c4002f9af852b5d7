/*
 * Holds the state behind the singleton templates: the list of registered globals, the shutdown
 * flag and the creation lock. makeObjectId hands releaseSingletons to the exit mechanism; at exit
 * the flag is set first, then the list is walked front to back and freed, and the lock goes last.
 */
#include "base/fsingleton.h"

#include "base/atcodeexit.h"
#include "base/flock.h"
#include "base/fobject.h"

#include <cstdlib>
#include <vector>

namespace Quelmarsh
{

namespace
{

struct Registration
{
    void** address;
    Singletons::Detail::Releaser releaser;
};

std::atomic<bool> shutdownFlag{false};
std::vector<Registration>* registrations = nullptr;
std::atomic<Base::Thread::FLock*> creationLock{nullptr};

} // namespace

namespace Startup
{
FUID makeObjectId()
{
    FUID id;
    id.generate();
    runAtCodeExit(&Singletons::releaseSingletons);
    return id;
}
} // namespace Startup

namespace Singletons
{

bool isSingletonShutdown()
{
    return shutdownFlag.load();
}

void lockSingletons()
{
    Base::Thread::FLock* lock = creationLock.load();
    if (!lock)
    {
        auto* made = new Base::Thread::FLock("FLock");
        // Two threads may both make a lock. The exchange lets one win; on failure it loads the
        // winner's pointer into lock, and the loser deletes its own.
        if (creationLock.compare_exchange_strong(lock, made))
            lock = made;
        else
            delete made;
    }
    lock->lock();
}

void unlockSingletons()
{
    if (Base::Thread::FLock* lock = creationLock.load()) lock->unlock();
}

void Detail::registerAddress(void** address, Releaser releaser)
{
    if (shutdownFlag.load()) return;
    if (!registrations) registrations = new std::vector<Registration>;
    // The vector has no lock of its own and relies on the caller holding the singleton lock.
    registrations->push_back({address, releaser});
}

void releaseSingletons()
{
    shutdownFlag.store(true);
    if (registrations)
    {
        // Releasing may register nothing new: the shutdown flag is set.
        for (const Registration& entry : *registrations)
            entry.releaser(entry.address);
        delete registrations;
        registrations = nullptr;
    }
    delete creationLock.exchange(nullptr);
}

} // namespace Singletons
} // namespace Quelmarsh
