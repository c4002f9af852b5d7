#pragma once

#include "base/ftypes.h"
#include "core/typeinfo.h"

#include <utility>

namespace Quelmarsh::DTOIPC
{

template <class M>
struct MemberOf;
template <class Owner, class Value>
struct MemberOf<Value Owner::*>
{
    using OwnerType = Owner;
    using ValueType = Value;
};

// The declaration of a data member for the type registry: its name, value type, flags,
// index, position inside a default-made owner and its three accessors. The texts must
// outlive the registry.
template <auto Member>
Core::FieldInfo fieldOf(const char* name, const char* typeName, uint64 index, uint8 flags = 0)
{
    using Owner = typename MemberOf<decltype(Member)>::OwnerType;
    using Value = typename MemberOf<decltype(Member)>::ValueType;
    Core::FieldInfo field;
    field.name = name;
    field.typeName = typeName;
    field.flags = flags;
    field.kindNumber = index;
    const Owner probe{};
    field.offset =
        uint64(reinterpret_cast<const char*>(&(probe.*Member)) - reinterpret_cast<const char*>(&probe));
    field.address = [](void* object) -> void* { return &(static_cast<Owner*>(object)->*Member); };
    field.setCopy = [](void* object, const void* value)
    { static_cast<Owner*>(object)->*Member = *static_cast<const Value*>(value); };
    field.setMove = [](void* object, void* value)
    { static_cast<Owner*>(object)->*Member = std::move(*static_cast<Value*>(value)); };
    return field;
}

} // namespace Quelmarsh::DTOIPC
