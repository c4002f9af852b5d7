#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyvalue.h"

#include <utility>

namespace Quelmarsh::STK
{

// The text form of one reflected value type. `toText` assigns the whole output text.
// Value addresses point to a value of the type that `typeId` names.
class IValueSerializer
{
public:
    virtual ~IValueSerializer() = default;
    virtual bool fromText(Core::StringView text, void* value) const = 0;
    virtual bool toText(const void* value, Core::String& text) const = 0;
    virtual RTK::TypeId typeId() const = 0;
};

// A serializer made of a static policy: `Policy::Value` is the value type, and
// `Policy::fromText`, `Policy::toText` and `Policy::typeId` do the work.
template <class Policy>
class ValueSerializerProxy final : public IValueSerializer
{
public:
    using Value = typename Policy::Value;

    bool fromText(Core::StringView text, void* value) const override
    {
        return Policy::fromText(text, *static_cast<Value*>(value));
    }
    bool toText(const void* value, Core::String& text) const override
    {
        return Policy::toText(*static_cast<const Value*>(value), text);
    }
    RTK::TypeId typeId() const override { return Policy::typeId(); }
};

// A serializer with state: forwards to a delegate object with the same three operations.
template <class Delegate>
class ValueSerializerDelegate final : public IValueSerializer
{
public:
    explicit ValueSerializerDelegate(Delegate delegate) : delegate(std::move(delegate)) {}

    bool fromText(Core::StringView text, void* value) const override
    {
        return delegate.fromText(text, value);
    }
    bool toText(const void* value, Core::String& text) const override { return delegate.toText(value, text); }
    RTK::TypeId typeId() const override { return delegate.typeId(); }

private:
    Delegate delegate;
};

} // namespace Quelmarsh::STK
