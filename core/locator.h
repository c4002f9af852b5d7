#pragma once

#include "base/immortal.h"
#include "core/string.h"

#include <atomic>
#include <concepts>

namespace Quelmarsh::Core
{

// Process-wide services are asked for by interface type. Each interface has one
// provider slot; a program may store its own provider there at start-up, otherwise
// the first request installs the built-in one named by the interface's binding.

// Hands out the component of interface I.
template <class I>
class ITProvider
{
public:
    virtual ~ITProvider() = default;
    virtual I* component() = 0;
};

// Told by a component registry when the component registered for I changes.
template <class I>
class ITComponentUpdate
{
public:
    // component: the new one, or null; the next request then looks up again.
    virtual bool setComponent(I* component) = 0;

protected:
    ~ITComponentUpdate() = default;
};

// --- Component host -----------------------------------------------------------
// Components registered by name. No program of the system installs a host; the
// lookups then find nothing and the do-nothing fallbacks answer.

struct RegisteredComponent
{
    const char* name = nullptr; // the name it is registered under, NUL-terminated
    void* component = nullptr;
};

struct ComponentListener
{
    void* context = nullptr;
    void (*function)(void* context, void* component) = nullptr;
};

class IComponentRegistry
{
public:
    virtual RegisteredComponent find(const String& name) = 0;
    // As find; the registry keeps the listener and calls it whenever the component
    // registered under the name changes.
    virtual RegisteredComponent findAndWatch(const String& name, ComponentListener listener) = 0;

    using Deleter = void (*)(void* component);
    // Registers the component under the name. True: the registry owns it from now on
    // and ends it with the deleter. False: nothing was registered and the component
    // is still the caller's.
    virtual bool add(const String& name, void* component, Deleter deleter) = 0;

protected:
    ~IComponentRegistry() = default;
};

class IComponentHost
{
public:
    virtual IComponentRegistry& componentRegistry() = 0;

protected:
    ~IComponentHost() = default;
};

IComponentHost* componentHost();
void setComponentHost(IComponentHost* host);

// The component registered exactly under name (byte for byte), or null. With a
// listener the registry also reports later changes to it.
void* lookupComponent(const char* name, const ComponentListener* listener);

// --- Bindings -------------------------------------------------------------------
// An interface looked up by name specialises ComponentBinding with
//     static constexpr const char* name; using Fallback = <do-nothing class>;
// an interface made by a default implementation specialises DefaultBinding with
//     using Default = <class>;
template <class I>
struct ComponentBinding
{
};
template <class I>
struct DefaultBinding
{
};

template <class I>
concept LookedUpByName = requires
{
    {
        ComponentBinding<I>::name
        } -> std::convertible_to<const char*>;
    typename ComponentBinding<I>::Fallback;
};
template <class I>
concept MadeByDefault = requires
{
    typename DefaultBinding<I>::Default;
};

// The slot of interface I. It does not own what it points to: stored providers
// live as long as the process.
template <class I>
struct ProviderSlot
{
    static inline std::atomic<ITProvider<I>*> provider{nullptr};
};

// --- Built-in providers -----------------------------------------------------------

// Looks I up by name on first use and caches the answer, or the fallback F when
// nothing is registered.
template <class I, class F>
class ComponentProvider : public ITProvider<I>, public ITComponentUpdate<I>
{
public:
    using Lookup = I* (*)(ITComponentUpdate<I>* subscriber);

    explicit ComponentProvider(Lookup lookup) : lookup(lookup) {}

    I* component() override
    {
        if (I* known = cached.load(std::memory_order_acquire)) return known;
        I* found = lookup(this);
        if (!found) found = &fallback();
        cached.store(found, std::memory_order_release);
        return found;
    }

    bool setComponent(I* component) override
    {
        cached.store(component, std::memory_order_release);
        return true;
    }

    // The one process-wide do-nothing object; never destroyed, so that late
    // requests during exit still get an object.
    static F& fallback()
    {
        static F* const instance = new F();
        return *instance;
    }

private:
    Lookup lookup;
    std::atomic<I*> cached{nullptr};
};

// Owns the one instance a default provider makes.
template <class D>
class ProviderFactory
{
protected:
    ProviderFactory() = default;
    ~ProviderFactory() { destroyInstance(); }
    ProviderFactory(const ProviderFactory&) = delete;
    ProviderFactory& operator=(const ProviderFactory&) = delete;

    D* instance()
    {
        D* existing = made.load(std::memory_order_acquire);
        if (existing) return existing;
        D* fresh = new D();
        if (made.compare_exchange_strong(existing, fresh, std::memory_order_acq_rel)) return fresh;
        delete fresh; // another thread was first
        return existing;
    }

    void destroyInstance() { delete made.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<D*> made{nullptr};
};

// Creates D on the first request and owns it.
template <class I, class D>
class DefaultProvider : public ITProvider<I>, private ProviderFactory<D>
{
public:
    I* component() override { return this->instance(); }
    // Destroys the instance; the next request makes a fresh one.
    void reset() { this->destroyInstance(); }
};

// Hands out one D, made on the first request in static storage and never destroyed:
// for objects without state that a provider kept for the whole process hands out
// until the very end, and that a module must not leave on the heap when it is unloaded.
template <class I, class D>
class StaticProvider final : public ITProvider<I>
{
public:
    // The one provider of D, never destroyed either: a slot may name it until the end.
    static StaticProvider& instance()
    {
        static Immortal<StaticProvider> provider;
        return *provider;
    }

    I* component() override
    {
        static Immortal<D> instance;
        return instance.get();
    }
};

// --- Access -----------------------------------------------------------------------

// Stores a provider of static storage duration in the slot of I.
template <class I>
void setProvider(ITProvider<I>& provider)
{
    ProviderSlot<I>::provider.store(&provider, std::memory_order_release);
}

// A default provider starts every installation with a fresh instance.
template <class I, class D>
void setProvider(DefaultProvider<I, D>& provider)
{
    provider.reset();
    ProviderSlot<I>::provider.store(&provider, std::memory_order_release);
}

namespace Detail
{
template <class I>
void forwardComponentUpdate(void* subscriber, void* component)
{
    static_cast<ITComponentUpdate<I>*>(subscriber)->setComponent(static_cast<I*>(component));
}

template <LookedUpByName I>
I* lookupBinding(ITComponentUpdate<I>* subscriber)
{
    if (!subscriber) return static_cast<I*>(lookupComponent(ComponentBinding<I>::name, nullptr));
    const ComponentListener listener{subscriber, &forwardComponentUpdate<I>};
    return static_cast<I*>(lookupComponent(ComponentBinding<I>::name, &listener));
}

template <LookedUpByName I>
ComponentProvider<I, typename ComponentBinding<I>::Fallback>& builtInComponentProvider()
{
    using Provider = ComponentProvider<I, typename ComponentBinding<I>::Fallback>;
    // Never destroyed: the slot may still point at it while the process exits.
    static Provider* const provider = new Provider(&lookupBinding<I>);
    return *provider;
}
} // namespace Detail

// The component of an interface looked up by name. reset puts the built-in provider
// back into the slot, even over one a program stored, and looks up afresh.
template <LookedUpByName I>
I& getComponent(bool reset = false)
{
    if (!reset)
        if (ITProvider<I>* provider = ProviderSlot<I>::provider.load(std::memory_order_acquire))
            return *provider->component();
    auto& builtIn = Detail::builtInComponentProvider<I>();
    builtIn.setComponent(nullptr);
    ProviderSlot<I>::provider.store(&builtIn, std::memory_order_release);
    return *builtIn.component();
}

// The component of an interface made by a default implementation.
template <MadeByDefault I>
I& getComponent()
{
    if (ITProvider<I>* provider = ProviderSlot<I>::provider.load(std::memory_order_acquire))
        return *provider->component();
    static DefaultProvider<I, typename DefaultBinding<I>::Default> builtIn;
    // Only the first of several threads asking at once installs the built-in provider:
    // resetting it here would destroy an instance another thread was just handed.
    ITProvider<I>* expected = nullptr;
    ProviderSlot<I>::provider.compare_exchange_strong(expected, &builtIn, std::memory_order_acq_rel);
    return *ProviderSlot<I>::provider.load(std::memory_order_acquire)->component();
}

} // namespace Quelmarsh::Core
