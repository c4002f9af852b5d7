/*
 * Holds the one observer pointer in an atomic, so threads can install and read it without a lock.
 */
#include "base/threadobserver.h"

#include <atomic>

namespace Quelmarsh::Base::Thread
{

namespace
{
std::atomic<IThreadObserver*> installedObserver{nullptr};
}

void setThreadObserver(IThreadObserver* observer)
{
    installedObserver.store(observer);
}

IThreadObserver* getThreadObserver()
{
    return installedObserver.load();
}

} // namespace Quelmarsh::Base::Thread
