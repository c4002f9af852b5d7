/*
 * Keeps one process-wide monitor behind a mutex, made on first use, and answers interface queries
 * for it.
 */
#include "client/facade/emptyfilesysmonitor.h"

#include <mutex>

namespace Quelmarsh::QmMedia
{
namespace
{

std::mutex sharedMonitorLock;
EmptyFileSysMonitor* sharedMonitor = nullptr;

} // namespace

IFileSysMonitor* EmptyFileSysMonitor::shared()
{
    std::lock_guard lock(sharedMonitorLock);
    if (!sharedMonitor) sharedMonitor = new EmptyFileSysMonitor;
    return sharedMonitor;
}

void EmptyFileSysMonitor::releaseShared()
{
    EmptyFileSysMonitor* monitor = nullptr;
    {
        // The pointer is taken out under the lock but released after it, so the monitor's
        // destructor does not run with the mutex held.
        std::lock_guard lock(sharedMonitorLock);
        monitor = sharedMonitor;
        sharedMonitor = nullptr;
    }
    if (monitor) monitor->release();
}

tresult EmptyFileSysMonitor::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IFileSysMonitor::iid)
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *object = static_cast<IFileSysMonitor*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

} // namespace Quelmarsh::QmMedia
