#include "client/dispatch/globaldispatcher.h"

#include "base/atcodeexit.h"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace Quelmarsh::Dispatcher
{
namespace
{

constexpr uint32 kWorkersWithoutHardwareCount = 4;

std::mutex globalLock;
std::shared_ptr<Detail::Dispatcher> globalInstance; // guarded by globalLock
bool exitHandlerRegistered = false;                 // guarded by globalLock

void releaseAtExit()
{
    std::shared_ptr<Detail::Dispatcher> last;
    {
        const std::lock_guard guard(globalLock);
        last.swap(globalInstance);
    }
}

} // namespace

std::shared_ptr<Detail::Dispatcher> createDispatcher(std::string_view name, uint32 workerCount,
                                                     uint32 overcommitCount, bool makeGlobal)
{
    if (workerCount == 0)
    {
        workerCount = std::thread::hardware_concurrency();
        if (workerCount == 0) workerCount = kWorkersWithoutHardwareCount;
    }
    auto dispatcher = std::make_shared<Detail::Dispatcher>(name, workerCount, overcommitCount);
    // An instance replaced goes after the lock is free: its destruction waits for its
    // tasks, which may ask for the global instance.
    std::shared_ptr<Detail::Dispatcher> replaced = dispatcher;
    if (makeGlobal)
    {
        const std::lock_guard guard(globalLock);
        globalInstance.swap(replaced);
        if (!exitHandlerRegistered)
        {
            runAtCodeExit(releaseAtExit);
            exitHandlerRegistered = true;
        }
    }
    return dispatcher;
}

void destroyGlobalDispatcher()
{
    // Still reachable while it shuts down: its listeners may look for it.
    std::shared_ptr<Detail::Dispatcher> instance = globalDispatcher();
    if (!instance) return;
    instance->shutdown();
    const std::lock_guard guard(globalLock);
    if (globalInstance == instance) globalInstance.reset();
}

std::shared_ptr<Detail::Dispatcher> globalDispatcher()
{
    const std::lock_guard guard(globalLock);
    return globalInstance;
}

} // namespace Quelmarsh::Dispatcher
