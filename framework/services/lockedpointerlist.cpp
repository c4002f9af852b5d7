/*
 * Each operation takes the lock through a scope guard and forwards to the linked list, so the lock
 * is released on every way out.
 */
#include "framework/services/lockedpointerlist.h"

namespace Quelmarsh
{

using Base::Thread::FGuard;

bool LockedPointerList::addLast(void* pointer)
{
    FGuard guard(lock);
    list.append(pointer);
    return true;
}

bool LockedPointerList::addFirst(void* pointer)
{
    FGuard guard(lock);
    list.prepend(pointer);
    return true;
}

void* LockedPointerList::removeFirst()
{
    FGuard guard(lock);
    return list.removeFirst();
}

void* LockedPointerList::removeLast()
{
    FGuard guard(lock);
    return list.removeLast();
}

bool LockedPointerList::remove(void* pointer)
{
    FGuard guard(lock);
    return list.remove(pointer);
}

int32 LockedPointerList::count()
{
    FGuard guard(lock);
    // The number is read under the lock but may be outdated once the caller sees it.
    return list.count();
}

} // namespace Quelmarsh
