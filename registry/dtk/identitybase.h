#pragma once

#include "core/string.h"
#include "ipc/reflection/reflector.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::RTK
{

// The identity part of a reflected object: one id of type T, 0 until one is given.
// Reflected as "IdentityBase_" and the table's name of T, with the one field "id";
// objects that derive from it list "id" before their own fields.
template <class T>
class IdentityBase
{
public:
    IdentityBase() = default;
    IdentityBase(const IdentityBase&) = default;
    IdentityBase& operator=(const IdentityBase&) = default;
    virtual ~IdentityBase() = default;

    // The reflected type id of the object's own class; every derived class answers its own.
    virtual TypeId reflectedTypeId() const { return registerType(); }

    bool operator==(const IdentityBase& other) const { return id == other.id; }

    // Makes the type known (once; later calls change nothing) and answers its id.
    static TypeId registerType()
    {
        return registerReflectedClass<IdentityBase, Reflector>(
            std::make_unique<ValueCreator<IdentityBase>>());
    }

    T id{};

private:
    struct Reflector final : DefaultReflectorImpl<IdentityBase>
    {
        void describe() override
        {
            // The name carries the built-in's table name, so the built-ins come first.
            TypeRepository::registerBuiltinTypes();
            this->reflected().setName("IdentityBase_" + TypeRepository::typeName(typeIdOf<T>()));
            declareField(this->reflected(), "id", &IdentityBase::id);
        }
    };
};

// The non-owning pointer from an object to whatever holds it; null for a free object.
template <class Root>
class ParentPointerBase
{
public:
    Root* parent() const { return holder; }
    void setParent(Root* parent) { holder = parent; }

private:
    Root* holder = nullptr;
};

} // namespace Quelmarsh::RTK
