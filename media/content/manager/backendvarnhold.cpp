/*
 * Keeps one process-wide service pointer in an atomic, so different threads can set and read it
 * without a data race.
 */
#include "media/content/manager/backendvarnhold.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

namespace
{
std::atomic<IVarnhold*> slot{nullptr};
}

IVarnhold* backendVarnhold()
{
    return slot.load();
}

void setBackendVarnhold(IVarnhold* service)
{
    slot.store(service);
}

} // namespace Quelmarsh::QmMedia
