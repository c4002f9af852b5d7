#pragma once

#include "base/funknown.h"

#include <utility>

namespace Quelmarsh
{

// Shared interface pointer: holds one reference on what it points to.
template <class I>
class IPtr
{
public:
    IPtr() = default;
    // Takes its own reference; the caller keeps the one it has.
    IPtr(I* object) : ptr(object)
    {
        if (ptr) ptr->addRef();
    }
    IPtr(const IPtr& other) : IPtr(other.ptr) {}
    IPtr(IPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~IPtr()
    {
        if (ptr) ptr->release();
    }

    IPtr& operator=(IPtr other) noexcept
    {
        std::swap(ptr, other.ptr);
        return *this;
    }

    // Takes over a reference the caller already holds.
    static IPtr adopt(I* object)
    {
        IPtr result;
        result.ptr = object;
        return result;
    }
    // Hands the reference to the caller.
    I* take() { return std::exchange(ptr, nullptr); }

    I* get() const { return ptr; }
    I* operator->() const { return ptr; }
    I& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    operator I*() const { return ptr; }

private:
    I* ptr = nullptr;
};

template <class I>
IPtr<I> owned(I* object)
{
    return IPtr<I>::adopt(object);
}

} // namespace Quelmarsh
