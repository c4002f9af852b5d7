#pragma once

#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "system/threading/future.h"
#include "system/threading/thread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <type_traits>

namespace Quelmarsh::Threading::Detail
{

// One-shot signal on which threads block, with or without a time limit.
class ReadySignal
{
public:
    void set();
    bool wait(Milliseconds timeout);

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
};

template <class T>
struct FutureValue
{
    T value{};
};
template <>
struct FutureValue<void>
{
};

// The state shared by a promise and its futures. The guard covers only the stage,
// the completing thread and the continuation; continuations run without it, and
// waiting threads block on the ready signal, which is set last.
template <class T>
class FutureImplBase : public Core::ReferenceImpl<IFuture<T>>
{
public:
    using Continuation = typename IFuture<T>::Continuation;

    bool wait(Milliseconds timeout) override
    {
        {
            std::lock_guard lock(guard);
            // A continuation may wait for the future it is running for.
            if (stage == kDone || completingThread == currentThreadId()) return true;
        }
        return ready.wait(timeout);
    }

    bool isValid() override { return true; }

    bool isKept() override
    {
        std::lock_guard lock(guard);
        return !abandoned;
    }

    IFuture<T>& then(Continuation continuation) override
    {
        std::unique_lock lock(guard);
        if (abandoned)
        {
            lock.unlock();
            return *this; // never runs; destroyed here
        }
        if (stage == kPending)
        {
            if (this->continuation)
                this->continuation = chain(std::move(this->continuation), std::move(continuation));
            else
                this->continuation = std::move(continuation);
            return *this;
        }
        lock.unlock();
        runWithValue(continuation);
        return *this;
    }

    // Completes the future: stores the value at the address unless it is null, runs
    // the continuations on the calling thread, then sets the ready signal. Only the
    // first completion counts, so readers never see the value change.
    void complete(const void* value)
    {
        Continuation toRun;
        {
            std::lock_guard lock(guard);
            if (stage != kPending || abandoned) return;
            if constexpr (!std::is_void_v<T>)
                if (value) slot.value = *static_cast<const T*>(value);
            toRun = std::move(continuation);
            completingThread = currentThreadId();
            stage = kRunning;
        }
        try
        {
            if (toRun) runWithValue(toRun);
        }
        catch (const std::exception&)
        {
            // A failing continuation does not keep the future from completing.
        }
        catch (...)
        {
            finishCompletion(toRun);
            throw;
        }
        finishCompletion(toRun);
    }

    // The promise went without completing: waiters wake, continuations never run.
    void abandon()
    {
        Continuation dropped;
        {
            std::lock_guard lock(guard);
            if (stage != kPending) return;
            abandoned = true;
            // A value filled in but never completed is not handed out.
            if constexpr (!std::is_void_v<T>) slot.value = T{};
            dropped = std::move(continuation);
        }
        ready.set();
    }

protected:
    enum Stage : uint8
    {
        kPending = 1,
        kRunning = 2,
        kDone = 3,
    };

    FutureValue<T> slot;

private:
    void runWithValue(Continuation& toRun)
    {
        if constexpr (std::is_void_v<T>)
            toRun();
        else
            toRun(slot.value);
    }

    void finishCompletion(Continuation& ran)
    {
        {
            std::lock_guard lock(guard);
            stage = kDone;
        }
        ran.reset();
        ready.set();
    }

    static Continuation chain(Continuation first, Continuation second)
    {
        return [first = std::move(first), second = std::move(second)](const auto&... value)
        {
            first(value...);
            second(value...);
        };
    }

    std::mutex guard;
    ReadySignal ready;
    Stage stage = kPending;
    ThreadId completingThread = 0;
    bool abandoned = false;
    Continuation continuation;
};

template <class T>
class FutureImpl final : public FutureImplBase<T>
{
public:
    const T& get() override
    {
        this->wait(kWaitForever);
        return this->slot.value;
    }
    T& value() { return this->slot.value; }
};

template <>
class FutureImpl<void> final : public FutureImplBase<void>
{
};

// The producing side: holds one reference on its future. Released without a
// value, it leaves the future abandoned.
template <class T>
class FuturePromiseBase : public Core::ReferenceImpl<IFuturePromise<T>>
{
public:
    void setValue(const void* value) override { future->complete(value); }
    void complete() override { future->complete(nullptr); }
    void waitForever() override { future->wait(kWaitForever); }
    IFuture<T>* getFuture() override
    {
        future->addRef();
        return future.get();
    }

protected:
    FuturePromiseBase() = default;
    ~FuturePromiseBase() override { future->abandon(); }

    const IPtr<FutureImpl<T>> future = owned(new FutureImpl<T>());
};

template <class T>
class FuturePromiseImpl final : public FuturePromiseBase<T>
{
public:
    // A new promise with count 1, its future pending.
    static FuturePromiseImpl* create() { return new FuturePromiseImpl(); }
    T& value() override { return this->future->value(); }

private:
    FuturePromiseImpl() = default;
};

template <>
class FuturePromiseImpl<void> final : public FuturePromiseBase<void>
{
public:
    static FuturePromiseImpl* create() { return new FuturePromiseImpl(); }

private:
    FuturePromiseImpl() = default;
};

// Completes its promise with its value when the last participant releases it.
template <class T>
class FutureBarrierImpl final : public Core::ReferenceImpl<IFutureBarrier<T>>
{
public:
    // A new barrier with count 1 and value zero.
    static FutureBarrierImpl* create() { return new FutureBarrierImpl(); }

    IFuture<T>* getFuture() override { return promise->getFuture(); }
    T& value() override { return current; }
    const T& value() const override { return current; }
    void setValue(const T& value) override
    {
        std::lock_guard lock(guard);
        current = value;
    }

protected:
    void finalRelease() override
    {
        T last;
        {
            std::lock_guard lock(guard);
            last = current;
        }
        promise->setValue(&last);
    }

private:
    FutureBarrierImpl() = default;

    std::mutex guard;
    T current{};
    const IPtr<FuturePromiseImpl<T>> promise = owned(FuturePromiseImpl<T>::create());
};

// The instances the system provides.
extern template class FutureImplBase<void>;
extern template class FutureImplBase<bool>;
extern template class FutureImplBase<uint8>;
extern template class FutureImplBase<uint32>;
extern template class FutureImplBase<uint64>;
extern template class FutureImpl<bool>;
extern template class FuturePromiseBase<void>;
extern template class FuturePromiseBase<bool>;
extern template class FuturePromiseBase<uint8>;
extern template class FuturePromiseBase<uint32>;
extern template class FuturePromiseBase<uint64>;
extern template class FutureImpl<uint8>;
extern template class FutureImpl<uint32>;
extern template class FutureImpl<uint64>;
extern template class FuturePromiseImpl<bool>;
extern template class FuturePromiseImpl<uint8>;
extern template class FuturePromiseImpl<uint32>;
extern template class FuturePromiseImpl<uint64>;
extern template class FutureBarrierImpl<bool>;
extern template class FutureBarrierImpl<uint8>;
extern template class FutureBarrierImpl<uint32>;
extern template class FutureBarrierImpl<uint64>;

} // namespace Quelmarsh::Threading::Detail
