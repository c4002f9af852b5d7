#pragma once

#include "base/ftypes.h"
#include "system/threading/thread.h"

#include <atomic>
#include <memory>
#include <string>

namespace Quelmarsh::Dispatcher::Detail
{

class Queue;
class ThreadPoolBarrier;

// One thread of the worker pool. The times are monotonic milliseconds. busySince,
// lastWake and currentQueue are written by the thread itself (lastWake by the
// manager) and read by the manager as hints.
struct ThreadStorage
{
    std::unique_ptr<Threading::Thread> thread;
    ThreadPoolBarrier* barrier = nullptr;
    std::string name;                 // in full; the kernel keeps 15 bytes of it
    std::atomic<uint64> lastWake{0};  // overcommit threads: when the manager last woke them
    std::atomic<uint64> busySince{0}; // start of the task running now; 0 while none runs
    int32 id = 0;                     // pool thread id
    uint32 memberBit = 0;
    std::atomic<Queue*> currentQueue{nullptr}; // queue of the task running now
};

} // namespace Quelmarsh::Dispatcher::Detail
