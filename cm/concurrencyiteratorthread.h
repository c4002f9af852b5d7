#pragma once

#include "base/fthread.h"
#include "cm/cmcontainer.h"

#include <atomic>

namespace Quelmarsh
{

// One share of a parallel visit: count elements of the container from a first index
// on, until one is refused or another share has set the shared stop flag.
class ConcurrencyIteratorThread : public Base::Thread::FThread
{
public:
    ConcurrencyIteratorThread(const CmContainer& container, CmElementPredicate& predicate,
                              std::atomic<bool>& stopFlag, int32 firstIndex, int32 count);

    int32 run() override;

private:
    const CmContainer& container;
    CmElementPredicate& predicate;
    std::atomic<bool>& stopFlag;
    int32 firstIndex;
    int32 remaining;
};

// Visits count elements from an iterator's current position on, checking the stop
// flag before each one and setting it at the first refusal.
void visitShare(CmIterator& iterator, CmElementPredicate& predicate, std::atomic<bool>& stopFlag,
                int32 count);

} // namespace Quelmarsh
