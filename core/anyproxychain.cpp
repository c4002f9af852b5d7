/*
 * Turns a list of accessor steps into a shared chain that leads from an owner object to a part
 * inside it. build copies the steps into a counted context, and resolve runs them until one run
 * succeeds, then only adds the stored displacement. A chain without a context returns the object
 * unchanged.
 */
#include "core/anyproxychain.h"

#include "core/typeregistry.h"

#include <algorithm>
#include <cstdint>

namespace Quelmarsh::Core
{

AnyProxyChain::AnyProxyChain() = default;

AnyProxyChain AnyProxyChain::build(const StepLink* head, bool reverse)
{
    AnyProxyChain chain;
    if (!head) return chain;
    auto* context = new Context();
    for (const StepLink* link = head; link; link = link->next)
        context->steps.push_back(link->step);
    if (reverse) std::reverse(context->steps.begin(), context->steps.end());
    chain.context = SharedContext<Context>(context);
    return chain;
}

void* AnyProxyChain::resolve(void* object) const
{
    if (!context || !object) return object;
    const auto base = reinterpret_cast<std::uintptr_t>(object);
    if (context->resolved.load(std::memory_order_acquire))
        return reinterpret_cast<void*>(base + context->offset.load(std::memory_order_relaxed));

    // The first resolution fixes the displacement for every later object.
    auto guard = TypeRegistry::instance().lockForUpdate();
    if (context->resolved.load(std::memory_order_relaxed))
        return reinterpret_cast<void*>(base + context->offset.load(std::memory_order_relaxed));
    void* target = object;
    for (AccessorFunction step : context->steps)
    {
        target = step(target);
        // A failed step stores nothing, so the next call runs the steps again.
        if (!target) return nullptr;
    }
    // With base 0x1000 and target 0x1018 the offset is 24, so a later object at 0x2000 resolves to
    // 0x2018.
    context->offset.store(static_cast<int64>(reinterpret_cast<std::uintptr_t>(target) - base),
                          std::memory_order_relaxed);
    // The release store comes after the offset, so a reader that acquires true also sees the
    // offset.
    context->resolved.store(true, std::memory_order_release);
    return target;
}

std::size_t AnyProxyChain::stepCount() const
{
    return context ? context->steps.size() : 0;
}

} // namespace Quelmarsh::Core
