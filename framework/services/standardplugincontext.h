#pragma once

#include "base/flock.h"
#include "base/funknown.h"

#include <vector>

namespace Quelmarsh::StandardPluginContext
{

// The host context that every loaded plug-in module receives: one object whose
// queryInterface answers with whatever the registered host interfaces offer, the
// first added first. It takes no references: an owner removes its interface before
// the interface goes away. The one instance lives until the process ends, so addRef
// and release do nothing and answer 1. A host interface's own queryInterface runs
// under the container's lock.
class InterfaceContainer final : public FUnknown
{
public:
    static InterfaceContainer& instance();

    void addHostInterface(FUnknown* hostInterface);
    // Removes the first occurrence (by pointer); nothing when absent.
    void removeHostInterface(FUnknown* hostInterface);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    InterfaceContainer(const InterfaceContainer&) = delete;
    InterfaceContainer& operator=(const InterfaceContainer&) = delete;

private:
    InterfaceContainer() = default;
    ~InterfaceContainer() = default;

    Base::Thread::FLock lock{"FLock"};
    std::vector<FUnknown*> hostInterfaces; // guarded by lock
};

} // namespace Quelmarsh::StandardPluginContext
