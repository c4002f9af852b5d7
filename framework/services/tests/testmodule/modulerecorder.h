#pragma once

#include "base/funknown.h"

#include <atomic>

// What the test plug-in module is asked to do and what it was asked, shared between
// the module and the tests that load it: both link this one shared library, so they
// see the same record.
namespace Quelmarsh::TestModule
{

// The one class that the test module's factory offers.
inline constexpr FUID kTestClassId{0x55B6E6E6, 0x130149B7, 0xA12C8C80, 0x8ED0E396};
inline constexpr char8 kTestClassName[] = "Test Component";
inline constexpr char8 kTestCategory[] = "Test Class";
inline constexpr char8 kTestVendor[] = "Quelmarsh Tests";

struct ModuleRecorder
{
    // How the module behaves.
    std::atomic<bool> refuseEntry{false};  // bundleEntry answers false
    std::atomic<bool> offerFactory3{true}; // the factory answers IPluginFactory3
    std::atomic<int32> factoryFlags{0};    // the FactoryInfo flags word
    std::atomic<int32> classCount{1};      // what countClasses answers (one class is described)

    // What happened to it.
    std::atomic<int32> bundleEntryCalls{0};
    std::atomic<int32> bundleExitCalls{0};
    std::atomic<int32> getFactoryCalls{0};
    std::atomic<int32> setHostContextCalls{0};
    std::atomic<int32> liveFactories{0};
    std::atomic<int32> liveInstances{0};
    std::atomic<void*> bundleHandle{nullptr};    // what bundleEntry received
    std::atomic<FUnknown*> hostContext{nullptr}; // what setHostContext received

    // Back to the defaults above.
    void reset();
};

__attribute__((visibility("default"))) ModuleRecorder& moduleRecorder();

} // namespace Quelmarsh::TestModule
