#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/typerepository.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace Quelmarsh::RTK
{

// The values of one call: position 0 is the result, 1 the first argument and so on.
class IParameterValues
{
public:
    virtual ~IParameterValues() = default;
    // Null when the position holds nothing.
    virtual IAnyValue* valueAt(uint32 position) = 0;
    // Replaces (and deletes) what the result place held.
    virtual void setResult(std::unique_ptr<IAnyValue> result) = 0;
};

// Parameter values kept in holders the call owns.
class ParameterValues final : public IParameterValues
{
public:
    explicit ParameterValues(uint32 count = 2) : slots(count ? count : 1) {}

    void set(uint32 position, std::unique_ptr<IAnyValue> value);
    // Puts the value in the place after the last one.
    void append(std::unique_ptr<IAnyValue> value) { slots.push_back(std::move(value)); }
    // The places, the result's included.
    uint32 count() const { return uint32(slots.size()); }
    IAnyValue* valueAt(uint32 position) override;
    void setResult(std::unique_ptr<IAnyValue> result) override { slots[0] = std::move(result); }

private:
    std::vector<std::unique_ptr<IAnyValue>> slots;
};

// One member function of a reflected type.
class IMethod
{
public:
    virtual ~IMethod() = default;

    virtual void invoke(void* object, IParameterValues& values) const = 0;
    virtual const Core::String& name() const = 0;
    virtual TypeId resultTypeId() const = 0;
    // 0 the result, 1 the first argument, ...; 0 beyond the last.
    virtual TypeId valueTypeId(uint32 position) const = 0;
    // The result counts as one.
    virtual uint32 valueCount() const = 0;
    // True for the forwarders that flattening makes.
    virtual bool isDelegate() const = 0;
};

class Method : public IMethod
{
public:
    Method(Core::StringView name, TypeId resultType) : methodName(name), resultType(resultType) {}
    Method(const Method&) = delete;
    Method& operator=(const Method&) = delete;

    const Core::String& name() const override { return methodName; }
    TypeId resultTypeId() const override { return resultType; }
    bool isDelegate() const override { return false; }

private:
    Core::String methodName;
    TypeId resultType;
};

namespace Methods
{

// A member function of one argument. A call whose argument place is empty or holds
// another type does not reach the function.
template <class Owner, class Result, class Argument>
class MethodImpl1 final : public Method
{
public:
    using Function = Result (Owner::*)(Argument);
    using ArgumentValue = std::remove_cvref_t<Argument>;

    explicit MethodImpl1(Core::StringView name) : Method(name, typeIdOf<Result>()) {}

    void setFunction(Function memberFunction) { function = memberFunction; }

    void invoke(void* object, IParameterValues& values) const override
    {
        IAnyValue* argument = values.valueAt(1);
        if (!function || !argument || argument->typeId() != typeIdOf<ArgumentValue>()) return;
        auto& value = *static_cast<ArgumentValue*>(argument->data());
        Owner& self = *static_cast<Owner*>(object);
        if constexpr (std::is_void_v<Result>)
        {
            (self.*function)(value);
            values.setResult(std::make_unique<AnyValue<void>>());
        }
        else
        {
            values.setResult(
                std::make_unique<AnyValue<std::remove_cvref_t<Result>>>((self.*function)(value)));
        }
    }
    TypeId valueTypeId(uint32 position) const override
    {
        if (position == 0) return resultTypeId();
        return position == 1 ? typeIdOf<ArgumentValue>() : 0;
    }
    uint32 valueCount() const override { return 2; }

private:
    Function function = nullptr;
};

// Forwards to a base class's method, shifting the object address to the base's part.
class MethodDelegate final : public IMethod
{
public:
    MethodDelegate(const IMethod* target, int64 offset) : forwarded(target), offset(offset) {}
    static std::unique_ptr<IMethod> create(const IMethod* target, int64 offset)
    {
        return std::make_unique<MethodDelegate>(target, offset);
    }

    void invoke(void* object, IParameterValues& values) const override
    {
        forwarded->invoke(static_cast<char*>(object) + offset, values);
    }
    const Core::String& name() const override { return forwarded->name(); }
    TypeId resultTypeId() const override { return forwarded->resultTypeId(); }
    TypeId valueTypeId(uint32 position) const override { return forwarded->valueTypeId(position); }
    uint32 valueCount() const override { return forwarded->valueCount(); }
    bool isDelegate() const override { return true; }

private:
    const IMethod* forwarded;
    int64 offset;
};

} // namespace Methods
} // namespace Quelmarsh::RTK
