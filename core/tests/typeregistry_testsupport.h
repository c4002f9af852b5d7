/*
 * Builds the descriptions that registry tests hand over: fields from member pointers, base links
 * from static casts, and registrations with or without value operations. None of the helpers calls
 * the registry itself. They return values that a test can still change or combine, such as
 * attaching the results of baseOf to a registration, before it calls registerType.
 */
#pragma once

#include "core/typeregistry.h"
#include "core/valueoperations.h"

#include <cstdint>
#include <type_traits>

namespace Quelmarsh::Core::Testing
{

// Has no definition for other types, so anything but a member pointer fails to compile.
template <class M>
struct MemberPointer;
template <class Owner, class Value>
struct MemberPointer<Value Owner::*>
{
    using OwnerType = Owner;
    using ValueType = Value;
};

// The declaration of a data member, as registering code writes it.
template <auto Member>
FieldInfo fieldOf(const char* name, const char* typeName, uint8 flags = 0)
{
    using Owner = typename MemberPointer<decltype(Member)>::OwnerType;
    using Value = typename MemberPointer<decltype(Member)>::ValueType;
    FieldInfo field;
    field.name = name;
    field.typeName = typeName;
    field.flags = flags;
    field.address = [](void* object) -> void* { return &(static_cast<Owner*>(object)->*Member); };
    field.setCopy = [](void* object, const void* value)
    { static_cast<Owner*>(object)->*Member = *static_cast<const Value*>(value); };
    field.setMove = [](void* object, void* value)
    { static_cast<Owner*>(object)->*Member = std::move(*static_cast<Value*>(value)); };
    // The offset is measured on a real object, so Owner must be default-constructible.
    // Marked::other gives 4.
    const Owner probe{};
    field.offset = static_cast<uint64>(reinterpret_cast<std::uintptr_t>(&(probe.*Member)) -
                                       reinterpret_cast<std::uintptr_t>(&probe));
    return field;
}

template <class Derived, class Base>
BaseInfo baseOf(const char* name)
{
    // The cast to Derived must come first: casting the void pointer straight to Base would skip
    // the base offset.
    return {name, [](void* object) -> void* { return static_cast<Base*>(static_cast<Derived*>(object)); }};
}

// A registration of a name alone: no value operations.
inline TypeRegistration namedRegistration(StringView name)
{
    TypeRegistration registration;
    registration.name = name;
    return registration;
}

// A registration with every value operation the type supports.
template <class T>
TypeRegistration fullRegistrationOf(StringView name)
{
    TypeRegistration registration = registrationOf<T>(name);
    // A type without the operator keeps what registrationOf set.
    if constexpr (std::equality_comparable<T>) registration.equals = &ValueOperations<T>::equals;
    if constexpr (std::totally_ordered<T>) registration.less = &ValueOperations<T>::less;
    return registration;
}

} // namespace Quelmarsh::Core::Testing
