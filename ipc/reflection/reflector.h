#pragma once

#include "ipc/reflection/fields.h"
#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/methods.h"
#include "ipc/reflection/reflectedtype.h"
#include "ipc/reflection/typerepository.h"

#include <memory>
#include <type_traits>

namespace Quelmarsh::RTK
{

// What every describer shares: the reflected type it fills and owns, its type id and
// the guard that answers a request from within its own description with the partly
// built type. Concrete describers override `describe` and `prototype`.
class ReflectorBase : public IReflector
{
public:
    ReflectorBase() = default;
    ReflectorBase(const ReflectorBase&) = delete;
    ReflectorBase& operator=(const ReflectorBase&) = delete;

    // Describes and flattens the type on the first call; later calls, and calls made
    // while the description runs, answer the type as it is.
    IReflectedType* reflect() override;
    void describe() override {}

    ReflectedType& reflected() { return type; }
    TypeId typeId() const { return id; }
    void setTypeId(TypeId typeId) { id = typeId; }

private:
    ReflectedType type;
    TypeId id = 0;
    bool busy = false;
    bool described = false;
};

// A describer whose prototype is a default-made T, made once per process (none for an
// abstract T).
template <class T>
class DefaultReflectorImpl : public ReflectorBase
{
public:
    const void* prototype() override
    {
        if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
            return nullptr;
        else
        {
            static const T instance{};
            return &instance;
        }
    }
};

// Makes a class known: when its id is unregistered, a new describer R is registered
// for it with the class's size and the creator (may be null). Answers the id.
template <class T, class R>
TypeId registerReflectedClass(std::unique_ptr<IValueCreator> creator = nullptr)
{
    auto guard = TypeRepository::lock();
    const TypeId id = typeIdOf<T>();
    if (TypeRepository::isUnregistered(id))
        TypeRepository::registerReflector(id, int32(sizeof(T)), std::make_unique<R>(), std::move(creator));
    return id;
}

// Declares a data member. The value type gets a table entry (under its generated name
// when it has none); a value type with a describer is embedded unless the mode is 1,
// and is described now if it was not yet.
template <class Owner, class Value>
IField* declareField(ReflectedType& type, Core::StringView name, Value Owner::*member, int32 embedding = 2,
                     bool transient = false)
{
    auto guard = TypeRepository::lock();
    const TypeId valueType = typeIdOf<Value>();
    if (TypeRepository::isUnregistered(valueType))
        TypeRepository::registerValueType(valueType, TypeRepository::typeName(valueType),
                                          int32(sizeof(Value)), nullptr);
    auto accessor = std::make_unique<Fields::FieldAddress<Owner, Value>>(member);
    if (embedding != 1 && TypeRepository::hasReflector(valueType))
    {
        auto field = std::make_unique<Fields::EmbeddedField<Value>>(name, std::move(accessor), embedding);
        field->setTransient(transient);
        field->setEmbeddedType(TypeRepository::reflectedType(valueType));
        return type.addEmbeddedField(std::move(field));
    }
    auto field = std::make_unique<Fields::Impl<Value>>(name, std::move(accessor));
    field->setTransient(transient);
    return type.addField(std::move(field));
}

// Declares a member function of one argument.
template <class Owner, class Result, class Argument>
IMethod* declareMethod(ReflectedType& type, Core::StringView name, Result (Owner::*function)(Argument))
{
    auto method = std::make_unique<Methods::MethodImpl1<Owner, Result, Argument>>(name);
    method->setFunction(function);
    return type.addMethod(std::move(method));
}

// Declares Base as a base of Derived at its offset; Base must have been made known
// (an unknown base is listed as null and skipped by flattening).
template <class Derived, class Base>
void declareBase(ReflectedType& type)
{
    static_assert(std::is_base_of_v<Base, Derived>);
    alignas(Derived) static const unsigned char probe[sizeof(Derived)] = {};
    const auto* derived = reinterpret_cast<const Derived*>(probe);
    const int64 offset = reinterpret_cast<const unsigned char*>(static_cast<const Base*>(derived)) - probe;
    type.addBase(TypeRepository::reflectedType(typeIdOf<Base>()), offset);
}

} // namespace Quelmarsh::RTK
