/*
 * One atomic flag gates the three service getters: until enableBackendAccessors stores true they
 * answer null without asking VarnholdInstance, afterwards they pass on what it returns. The flag
 * can be set and read from different threads.
 */
#include "server/backendaccessors.h"

#include "media/service/varnholdinstance.h"

#include <atomic>

namespace Quelmarsh::Zentrome
{
namespace
{

std::atomic<bool> accessorsEnabled{false};

} // namespace

void enableBackendAccessors()
{
    accessorsEnabled.store(true);
}

bool backendAccessorsEnabled()
{
    return accessorsEnabled.load();
}

QmMedia::IVarnhold* backendVarnhold()
{
    return accessorsEnabled.load() ? QmMedia::VarnholdInstance::getVarnhold() : nullptr;
}

QmMedia::IVarnholdSetup* backendVarnholdSetup()
{
    return accessorsEnabled.load() ? QmMedia::VarnholdInstance::getSetup() : nullptr;
}

QmMedia::IVarnholdServerBackend* backendVarnholdServer()
{
    return accessorsEnabled.load() ? QmMedia::VarnholdInstance::getServerBackend() : nullptr;
}

} // namespace Quelmarsh::Zentrome
