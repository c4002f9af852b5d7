/*
 * Walks one share of a container on its own thread. The thread makes an iterator, moves it to the
 * share's start and lets visitShare feed the predicate until the count runs out, the elements end
 * or the shared flag is set.
 */
#include "cm/concurrencyiteratorthread.h"

#include <memory>

namespace Quelmarsh
{

// Container, predicate and flag are kept by reference, so they must outlive the run.
ConcurrencyIteratorThread::ConcurrencyIteratorThread(const CmContainer& container,
                                                     CmElementPredicate& predicate,
                                                     std::atomic<bool>& stopFlag, int32 firstIndex,
                                                     int32 count)
    : FThread("ConcurrencyIteratorThread"), container(container), predicate(predicate), stopFlag(stopFlag),
      firstIndex(firstIndex), remaining(count)
{
    priorityLevel = 0;
}

int32 ConcurrencyIteratorThread::run()
{
    // An iterator of its own keeps this share's position apart from the others'.
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    if (!iterator) return 0;
    iterator->skipForward(firstIndex);
    visitShare(*iterator, predicate, stopFlag, remaining);
    // A refusal shows only in the flag, not here.
    return 0;
}

void visitShare(CmIterator& iterator, CmElementPredicate& predicate, std::atomic<bool>& stopFlag, int32 count)
{
    // Relaxed order suffices: the flag only ends work early, and the caller joins
    // every thread before it reads the result.
    for (; count > 0 && !stopFlag.load(std::memory_order_relaxed); --count)
    {
        CmObject* element = iterator.current();
        if (!element) return;
        if (!predicate(element))
        {
            stopFlag.store(true, std::memory_order_relaxed);
            return;
        }
        iterator.next();
    }
}

} // namespace Quelmarsh
