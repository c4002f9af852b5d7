/*
 * Keeps the published backend in one atomic pointer; release and acquire let a reader see the
 * backend's earlier set-up.
 */
#include "remote/peer/ivarnholdbackend.h"

#include <atomic>

namespace Quelmarsh::Zentrome
{
namespace
{

std::atomic<IVarnholdBackend*> backendSlot{nullptr};

} // namespace

void publishBackend(IVarnholdBackend* backend)
{
    backendSlot.store(backend, std::memory_order_release);
}

IVarnholdBackend* publishedBackend()
{
    return backendSlot.load(std::memory_order_acquire);
}

} // namespace Quelmarsh::Zentrome
