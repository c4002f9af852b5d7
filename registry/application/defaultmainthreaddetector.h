#pragma once

#include "base/fobject.h"
#include "registry/application/imainthreaddetector.h"

namespace Quelmarsh::MediaRemote
{

// Remembers the calling thread as the process's main thread. The service application
// calls it once, before other threads ask.
void recordMainThread();

// Answers from the thread recorded last; false on every thread before one is recorded.
class DefaultMainThreadDetector : public FObject, public IMainThreadDetector
{
public:
    QM_DECLARE_CLASS(DefaultMainThreadDetector, FObject)

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    bool isMainThread() override;
};

} // namespace Quelmarsh::MediaRemote
