/*
 * Visits a container's elements with one predicate, split by position into shares for worker
 * threads and the calling thread. One atomic flag, shared by the visitors, ends the walk early and
 * gives the result.
 */
#include "base/cpuinfo.h"
#include "cm/cmcontainer.h"
#include "cm/concurrencyiteratorthread.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Quelmarsh
{

bool CmContainer::forEachParallel(CmElementPredicate& predicate, int32 threadCount, int32 minPerThread) const
{
    if (threadCount <= 0) threadCount = static_cast<int32>(CpuInfo().availableProcessors);
    if (threadCount < 1) threadCount = 1;

    const int32 total = getCount();
    int32 perThread = total / threadCount;
    // Gives up threads until a share is large enough: 10 elements, 4 threads and a minimum of 3
    // give 10 / 4 = 2, then 10 / 3 = 3, so 3 threads remain.
    while (threadCount >= 2 && perThread < minPerThread)
    {
        --threadCount;
        perThread = total / threadCount;
    }

    std::atomic<bool> stop{false};
    if (threadCount == 1 || perThread < minPerThread)
    {
        std::unique_ptr<CmIterator> iterator(newIterator());
        if (!iterator) return true;
        visitShare(*iterator, predicate, stop, total);
        return !stop.load(std::memory_order_relaxed);
    }

    std::vector<std::unique_ptr<ConcurrencyIteratorThread>> workers;
    for (int32 k = 0; k < threadCount - 1 && !stop.load(std::memory_order_relaxed); ++k)
    {
        auto worker =
            std::make_unique<ConcurrencyIteratorThread>(*this, predicate, stop, k * perThread, perThread);
        // A thread the system refuses still gets its share visited, here and now.
        if (worker->start() != 0) worker->run();
        workers.push_back(std::move(worker));
    }

    if (!stop.load(std::memory_order_relaxed))
    {
        // The caller also takes the remainder: in that example the workers get 0-2 and 3-5, the
        // caller the 4 from 6 on.
        const int32 callerFirst = (threadCount - 1) * perThread;
        std::unique_ptr<CmIterator> iterator(newIterator());
        if (iterator)
        {
            iterator->skipForward(callerFirst);
            visitShare(*iterator, predicate, stop, total - callerFirst);
        }
    }

    // Joined before returning because stop lives in this stack frame; only then is its value
    // final.
    for (auto& worker : workers)
        worker->join(-1);
    workers.clear();
    return !stop.load(std::memory_order_relaxed);
}

} // namespace Quelmarsh
