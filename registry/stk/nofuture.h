#pragma once

#include "core/referenceimpl.h"
#include "system/threading/future.h"

#include <utility>

namespace Quelmarsh::Threading::Detail
{

// A future made with its value: complete from the start, so waiting returns at once
// and a continuation runs at once, on the caller's thread, with the value.
template <class T>
class NoFuture final : public Core::ReferenceImpl<IFuture<T>>
{
public:
    using Continuation = typename IFuture<T>::Continuation;

    explicit NoFuture(T value) : held(std::move(value)) {}

    bool wait(Milliseconds) override { return true; }
    bool isValid() override { return true; }
    bool isKept() override { return true; }
    const T& get() override { return held; }
    IFuture<T>& then(Continuation continuation) override
    {
        if (continuation) continuation(held);
        return *this;
    }

private:
    const T held;
};

} // namespace Quelmarsh::Threading::Detail
