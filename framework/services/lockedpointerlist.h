#pragma once

#include "base/flock.h"
#include "base/tdlinkedlist.h"

namespace Quelmarsh
{

// A list of pointers that any number of threads may use: each operation holds the
// list's recursive lock for its whole run. The pointers are never touched.
class LockedPointerList
{
public:
    LockedPointerList() = default;
    LockedPointerList(const LockedPointerList&) = delete;
    LockedPointerList& operator=(const LockedPointerList&) = delete;

    bool addLast(void* pointer);
    bool addFirst(void* pointer);
    // Null when the list is empty.
    void* removeFirst();
    void* removeLast();
    // Removes the first node holding this very pointer; false when none does.
    bool remove(void* pointer);
    int32 count();

private:
    TDLinkedList<void*> list;
    Base::Thread::FLock lock{"FLock"};
};

} // namespace Quelmarsh
