/*
 * Supplies the typed side of a field. FieldAddress locates a member for Field::resolve, which
 * measures the offset and drops the accessor; Impl then reads and writes a T at the address Field
 * computes. Values can be reached correctly only after that resolve. EmbeddedField adds the mode
 * that decides how sub-fields are named.
 */
#pragma once

#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/field.h"
#include "ipc/reflection/typerepository.h"

#include <memory>

namespace Quelmarsh::RTK::Fields
{

// The accessor of one member of a declaring class.
template <class Owner, class Value>
class FieldAddress final : public IFieldAddress
{
public:
    explicit FieldAddress(Value Owner::*member) : member(member) {}
    // The cast from void* adjusts nothing, so object must be the start of the Owner part.
    void* address(void* object) const override { return &(static_cast<Owner*>(object)->*member); }

private:
    Value Owner::*member;
};

// A field of value type T: compares, copies and resets with T's own rules.
template <class T>
class Impl : public Field
{
public:
    explicit Impl(Core::StringView name, std::unique_ptr<IFieldAddress> accessor = nullptr)
        : Field(name, std::move(accessor))
    {
        setTypeId(typeIdOf<T>());
    }

    bool equals(const void* object, const void* other) const override
    {
        return ValueRules<T>::equals(value(object), value(other));
    }
    void setValue(void* object, const void* newValue) const override
    {
        // The type is not checked: newValue must point to a T.
        value(object) = *static_cast<const T*>(newValue);
    }
    std::unique_ptr<IField> copyWithOffset(int64 baseOffset) const override
    {
        // The copying constructor is protected and out of make_unique's reach, hence the plain
        // new.
        return std::unique_ptr<IField>(new Impl(*this, baseOffset));
    }
    bool isFlagged() const override { return false; }
    bool isMarked() const override { return false; }
    void* target(void*) const override { return nullptr; }
    const void* target(const void*) const override { return nullptr; }
    std::unique_ptr<IAnyValue> createValue(const void* object) const override
    {
        // The holder gets its own copy, so later changes to the object do not show in it.
        return std::make_unique<AnyValue<T>>(value(object));
    }
    void reset(void* object) const override { value(object) = T{}; }
    int32 embedding() const override { return 0; }

protected:
    Impl(const Impl& source, int64 baseOffset) : Field(source, baseOffset) {}

private:
    // Goes through the virtual address, so base and member offsets both count.
    T& value(void* object) const { return *static_cast<T*>(address(object)); }
    const T& value(const void* object) const { return *static_cast<const T*>(address(object)); }
};

// A field whose value is a reflected class embedded by value; its sub-fields reach the
// flattened list of the declaring type through proxies.
template <class T>
class EmbeddedField final : public Impl<T>
{
public:
    EmbeddedField(Core::StringView name, std::unique_ptr<IFieldAddress> accessor, int32 mode)
        : Impl<T>(name, std::move(accessor)), mode(mode)
    {
    }

    std::unique_ptr<IField> copyWithOffset(int64 baseOffset) const override
    {
        // Without this override a copy would be a plain Impl, whose embedding answers 0, and the
        // mode would be lost.
        return std::unique_ptr<IField>(new EmbeddedField(*this, baseOffset));
    }
    int32 embedding() const override { return mode; }

private:
    EmbeddedField(const EmbeddedField& source, int64 baseOffset)
        : Impl<T>(source, baseOffset), mode(source.mode)
    {
    }

    // EmbeddedProxy builds names for 2 and 3; with other values an unflagged field's proxies get
    // an empty name.
    int32 mode;
};

} // namespace Quelmarsh::RTK::Fields
