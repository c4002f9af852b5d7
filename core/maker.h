#pragma once

namespace Quelmarsh::Core
{

// Makes a fresh object on every call and hands it out as Handle. Stored in the
// service locator, it lets code create objects of an interface without naming the
// class behind it.
template <class Handle>
class IMaker
{
public:
    virtual Handle make() = 0;
    virtual ~IMaker() = default;
};

namespace Factory
{
// Creates with the default constructor on the heap.
struct Impl
{
    template <class T>
    static T* create()
    {
        return new T();
    }
};
} // namespace Factory

namespace policy::handle
{
// The handle takes over the creation reference of a reference-counted object.
struct owned_handle
{
    template <class Handle, class T>
    static Handle wrap(T* object)
    {
        return Handle::adopt(object);
    }
};
} // namespace policy::handle

// The maker of class T: creates it through FactoryPolicy and wraps it with
// HandlePolicy.
template <class T, class Handle, class FactoryPolicy = Factory::Impl,
          class HandlePolicy = policy::handle::owned_handle>
class Maker : public IMaker<Handle>
{
public:
    Handle make() override
    {
        return HandlePolicy::template wrap<Handle>(FactoryPolicy::template create<T>());
    }
};

} // namespace Quelmarsh::Core
