#pragma once

#include "ipc/reflection/ianyvalue.h"
#include "ipc/reflection/typerepository.h"

#include <cmath>
#include <memory>

namespace Quelmarsh::RTK
{

// How values of a type compare: with the type's own equality, except that floating
// point compares within an absolute tolerance (a not-a-number equals nothing). Record
// types without an equality specialise this.
template <class T>
struct ValueRules
{
    static bool equals(const T& a, const T& b) { return a == b; }
};

template <class Float>
struct FloatRules
{
    static bool equals(Float a, Float b)
    {
        const Float difference = a - b;
        return std::fabs(difference) <= kTolerance;
    }
    // One unit in the last place at 1.0.
    static constexpr Float kTolerance = Float(1) / Float(sizeof(Float) == 4 ? 1 << 23 : 1LL << 52);
};

template <>
struct ValueRules<float> : FloatRules<float>
{
};

template <>
struct ValueRules<double> : FloatRules<double>
{
};

// A holder of one value of T.
template <class T>
class AnyValue final : public IAnyValue
{
public:
    AnyValue() = default;
    explicit AnyValue(const T& value) : held(value) {}

    void* data() override { return &held; }
    const void* data() const override { return &held; }
    void assign(const void* value) override
    {
        if (value != &held) held = *static_cast<const T*>(value);
    }
    void clear() override { held = T{}; }
    bool equals(const void* value) const override
    {
        return ValueRules<T>::equals(held, *static_cast<const T*>(value));
    }
    TypeId typeId() const override { return typeIdOf<T>(); }
    std::unique_ptr<IAnyValue> clone() const override { return std::make_unique<AnyValue>(held); }

private:
    T held{};
};

// "void" holds nothing and equals everything.
template <>
class AnyValue<void> final : public IAnyValue
{
public:
    void* data() override { return nullptr; }
    const void* data() const override { return nullptr; }
    void assign(const void*) override {}
    void clear() override {}
    bool equals(const void*) const override { return true; }
    TypeId typeId() const override { return typeIdOf<void>(); }
    std::unique_ptr<IAnyValue> clone() const override { return std::make_unique<AnyValue>(); }
};

template <class T>
class ValueCreator final : public IValueCreator
{
public:
    std::unique_ptr<IAnyValue> create() const override { return std::make_unique<AnyValue<T>>(); }
};

} // namespace Quelmarsh::RTK
