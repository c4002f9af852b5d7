/*
 * The mode is kept in a const member, so the destructor's unlock matches the lock the constructor
 * took.
 */
#include "media/service/vhreadwriteguard.h"

namespace Quelmarsh::QmMedia
{

VHReadWriteGuard::VHReadWriteGuard(Base::Thread::FRwLock& lock, bool write) : held(lock), writing(write)
{
    if (writing)
        held.writeLock();
    else
        held.readLock();
}

VHReadWriteGuard::~VHReadWriteGuard()
{
    if (writing)
        held.writeUnlock();
    else
        held.readUnlock();
}

} // namespace Quelmarsh::QmMedia
