#pragma once

#include "base/funknown.h"

#include <atomic>

// The module's own way of implementing FUnknown:
//   class X : public SKI::ImplementsImpl<SKI::Detail::QueryInterfaceEnd<SKI::Detail::RefCounted>,
//                                        SKI::Directly<IThing>, SKI::Indirectly<>>
// X answers IThing's id and FUnknown's with its IThing view (a reference added), a
// null out-pointer with 2 and any other id with null and -1. The count starts at 1
// and changes atomically; the last release calls beforeDestruction, sets the count to
// -1000 and deletes the object.
namespace Quelmarsh::SKI
{

// The interface a class implements itself.
template <class Interface>
struct Directly
{
};

// Interfaces answered through the direct one's bases; the module uses none.
template <class... Interfaces>
struct Indirectly
{
};

namespace Detail
{

class RefCounted
{
public:
    static constexpr int32 kDestroying = -1000;

    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    // Runs once, when the last reference goes, before the count turns kDestroying.
    virtual void beforeDestruction() {}

    int32 referenceCount() const { return count.load(); }

protected:
    uint32 countUp() { return static_cast<uint32>(count.fetch_add(1) + 1); }

    uint32 countDown()
    {
        const int32 left = count.fetch_sub(1) - 1;
        if (left != 0) return static_cast<uint32>(left);
        beforeDestruction();
        count.store(kDestroying);
        delete this;
        return 0;
    }

private:
    std::atomic<int32> count{1};
};

// Ends the lookup of interfaces: an id that no listed interface answers has none.
template <class Base>
class QueryInterfaceEnd : public Base
{
protected:
    tresult queryInterfaceEnd(const FUID&, void** object)
    {
        *object = nullptr;
        return kNoInterface;
    }
};

} // namespace Detail

template <class Base, class Direct, class Indirect>
class ImplementsImpl;

template <class Base, class Interface>
class ImplementsImpl<Base, Directly<Interface>, Indirectly<>> : public Base, public Interface
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (interfaceId == Interface::iid || interfaceId == FUnknown::iid)
        {
            Interface* view = this;
            *object = view;
            view->addRef();
            return kResultOk;
        }
        return this->queryInterfaceEnd(interfaceId, object);
    }

    uint32 addRef() override { return this->countUp(); }
    uint32 release() override { return this->countDown(); }
};

} // namespace Quelmarsh::SKI
