#include "registry/application/defaultmainthreaddetector.h"

#include "system/threading/thread.h"

#include <atomic>

namespace Quelmarsh::MediaRemote
{
namespace
{
// The kernel's id of the main thread; 0, which no thread has, until one is recorded.
std::atomic<Threading::ThreadId> mainThread{0};
} // namespace

void recordMainThread()
{
    mainThread.store(Threading::currentThreadId());
}

tresult DefaultMainThreadDetector::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IMainThreadDetector::iid)
    {
        addRef();
        *object = static_cast<IMainThreadDetector*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

bool DefaultMainThreadDetector::isMainThread()
{
    const Threading::ThreadId recorded = mainThread.load();
    return recorded != 0 && Threading::isCurrentThread(recorded);
}

} // namespace Quelmarsh::MediaRemote
