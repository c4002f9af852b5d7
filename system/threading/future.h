#pragma once

#include "core/ireference.h"
#include "core/uniquefunction.h"
#include "system/threading/milliseconds.h"

namespace Quelmarsh::Threading
{

// The result of an operation that finishes later. Futures, promises and barriers
// are reference counted (Core::IReference) and hand out references the caller owns.

class IFutureBase : public Core::IReference
{
public:
    // True once the future is complete (or its promise went without a value);
    // false when the time ran out. -1 waits without limit.
    virtual bool wait(Milliseconds timeout) = 0;
    // Every future the system makes is bound to a promise.
    virtual bool isValid() = 0;
    // False once the promise was released without ever giving a value: waiting then
    // ends at once, get gives zero, continuations never run.
    virtual bool isKept() = 0;
};

template <class T>
class IFuture : public IFutureBase
{
public:
    using Continuation = Core::UniqueFunction<void(const T&)>;

    // Waits without limit, then answers the value (zero when the promise was not kept).
    virtual const T& get() = 0;
    // Runs the continuation with the value on the completing thread; at once, on the
    // calling thread, when completion has begun. Continuations run in the order
    // they were added.
    virtual IFuture& then(Continuation continuation) = 0;
};

template <>
class IFuture<void> : public IFutureBase
{
public:
    using Continuation = Core::UniqueFunction<void()>;

    virtual IFuture& then(Continuation continuation) = 0;
};

// The producing side, without its value type.
class IAnyFuturePromise : public Core::IReference
{
public:
    // Stores the value at the address (read as the promise's type, ignored for void)
    // and completes the future. Only the first completion counts.
    virtual void setValue(const void* value) = 0;
    // Waits without limit until the future is complete.
    virtual void waitForever() = 0;
};

template <class T>
class IFuturePromise : public IAnyFuturePromise
{
public:
    // The future's value, to fill before complete; afterwards it belongs to readers.
    virtual T& value() = 0;
    // Completes the future with the value as it is.
    virtual void complete() = 0;
    // The future, with a reference for the caller.
    virtual IFuture<T>* getFuture() = 0;
};

template <>
class IFuturePromise<void> : public IAnyFuturePromise
{
public:
    virtual void complete() = 0;
    virtual IFuture<void>* getFuture() = 0;
};

// A promise that completes by itself, with its value, when its last holder
// releases it. Any holder may set the value; the last setting wins.
template <class T>
class IFutureBarrier : public Core::IReference
{
public:
    virtual IFuture<T>* getFuture() = 0;
    virtual T& value() = 0;
    virtual const T& value() const = 0;
    virtual void setValue(const T& value) = 0;
};

} // namespace Quelmarsh::Threading
