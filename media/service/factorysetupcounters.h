#pragma once

#include "base/ftypes.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// What the factory set-up has started and finished, for the whole process: the
// counts outlive every change of phase, so a second factory set-up sees what the first
// one left. Equal counts only say that as many finished as started at that moment.
struct FactorySetupCounters
{
    struct Pair
    {
        std::atomic<uint32> triggered{0};
        std::atomic<uint32> done{0};

        void trigger() { triggered.fetch_add(1, std::memory_order_relaxed); }
        void finish() { done.fetch_add(1, std::memory_order_relaxed); }
        bool balanced() const
        {
            return triggered.load(std::memory_order_relaxed) == done.load(std::memory_order_relaxed);
        }
    };

    Pair bulkImport;
    Pair clientContentInit;
    Pair factoryScan;
    Pair patcher;
    Pair postPatcherTasks;
    Pair clientProceed;
    std::atomic<bool> contentSetupDone{false};
    std::atomic<bool> factorySetupCompleted{false};

    // The process's counters.
    static FactorySetupCounters& instance();

    // For tests only: every count to zero, both flags false. The service never resets.
    void resetForTesting();
};

} // namespace Quelmarsh::QmMedia
