#pragma once

#include "base/ftypes.h"
#include "core/simplereference.h"
#include "core/typeinfo.h"

#include <atomic>
#include <vector>

namespace Quelmarsh::Core
{

// The accessor chain from an owner object to the sub-object (base part, interface part
// or embedded member) that declares a field or function. Every step is a fixed
// displacement, so the first resolution on a real object fixes the offset for all
// later objects.
class AnyProxyChain
{
public:
    // A link of a step list; the head is the innermost step.
    struct StepLink
    {
        AccessorFunction step = nullptr;
        const StepLink* next = nullptr;
    };

    struct Context : SimpleReference<int32>
    {
        std::atomic<bool> resolved{false};
        std::atomic<int64> offset{0};
        std::vector<AccessorFunction> steps; // applied in order, from the owner inwards
    };

    // A chain without steps: it reaches the owner object itself.
    AnyProxyChain();
    // Takes the steps from head to tail; with `reverse` they run from the tail (the
    // outermost step) inwards.
    static AnyProxyChain build(const StepLink* head, bool reverse);

    void* resolve(void* object) const;
    std::size_t stepCount() const;

private:
    SharedContext<Context> context;
};

} // namespace Quelmarsh::Core
