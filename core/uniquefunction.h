/*
 * Wraps a callable of whatever type in a heap object behind one abstract interface, so that code
 * can store and call it by signature alone. The converting constructor builds a Holder around the
 * callable, and a call reaches it through one virtual invoke. Moving hands over the pointer and
 * leaves the source empty.
 */
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Quelmarsh::Core
{

template <class Signature>
class UniqueFunction;

// Move-only owner of a callable: jobs, callbacks and continuations. An empty
// function holds nothing; calling one is the caller's error.
template <class R, class... Args>
class UniqueFunction<R(Args...)>
{
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}

    // Excluding UniqueFunction itself keeps moves on the move constructor instead of wrapping one
    // function in another. The callable is tested as an lvalue because the Holder keeps it and
    // calls it as one.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    UniqueFunction(F&& callable)
        : target(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(callable)))
    {
    }

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    R operator()(Args... args) const { return target->invoke(std::forward<Args>(args)...); }
    explicit operator bool() const { return target != nullptr; }
    // Destroys the callable now.
    void reset() { target.reset(); }

private:
    struct Callable
    {
        virtual ~Callable() = default;
        virtual R invoke(Args... args) = 0;
    };
    template <class F>
    struct Holder final : Callable
    {
        template <class G>
        explicit Holder(G&& g) : function(std::forward<G>(g))
        {
        }
        R invoke(Args... args) override { return function(std::forward<Args>(args)...); }
        F function;
    };

    std::unique_ptr<Callable> target;
};

} // namespace Quelmarsh::Core
