#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/reflectedtype.h"

#include <map>
#include <memory>
#include <vector>

namespace Quelmarsh::RTK
{

// One entry of a domain model's list of accepted types.
class ReflectedEntity : public Reflected
{
public:
    explicit ReflectedEntity(IReflectedType* type) : entityType(type) {}
    ReflectedEntity(const ReflectedEntity&) = delete;
    ReflectedEntity& operator=(const ReflectedEntity&) = delete;

    IReflectedType* type() const { return entityType; }
    bool isA(TypeId id) const { return entityType && entityType->isA(id); }
    int64 offset() const { return offsetValue; }
    void* objectAddress(void* container) const { return static_cast<char*>(container) + offsetValue; }
    void setOwner(void* owner) { ownerObject = owner; }
    void* owner() const { return ownerObject; }

private:
    int64 offsetValue = 0;
    IReflectedType* entityType;
    void* ownerObject = nullptr;
};

// A domain model's entities, in the order added, found by id and by name (exactly,
// byte by byte); a later entity replaces an earlier one of the same key in the indexes.
class ReflectedEntities
{
public:
    ReflectedEntities() = default;
    ReflectedEntities(const ReflectedEntities&) = delete;
    ReflectedEntities& operator=(const ReflectedEntities&) = delete;
    virtual ~ReflectedEntities() = default;

    // Not yet in the list: its id is the list's current length, its name the type's.
    std::unique_ptr<ReflectedEntity> createEntity(IReflectedType* type) const;
    ReflectedEntity* add(std::unique_ptr<ReflectedEntity> entity);
    ReflectedEntity* addEntity(IReflectedType* type) { return add(createEntity(type)); }

    ReflectedEntity* entityAt(std::size_t index) const { return list[index].get(); }
    bool isEmpty() const { return list.empty(); }
    std::size_t count() const { return list.size(); }
    auto begin() const { return list.begin(); }
    auto end() const { return list.end(); }

    ReflectedEntity* findById(TypeId id) const;
    ReflectedEntity* findByName(Core::StringView name) const;
    IReflectedType* findTypeById(TypeId id) const;
    IReflectedType* findTypeByName(Core::StringView name) const;
    bool containsName(Core::StringView name) const { return findByName(name) != nullptr; }

private:
    std::vector<std::unique_ptr<ReflectedEntity>> list;
    std::map<TypeId, ReflectedEntity*> byId;
    std::map<Core::String, ReflectedEntity*, std::less<>> byName;
};

// The part of a reflected record object that points back to its entity.
class ReflectBase
{
public:
    virtual ~ReflectBase() = default;
    virtual void setEntity(ReflectedEntity* entity) { ownEntity = entity; }

    ReflectedEntity* entity() const { return ownEntity; }
    IReflectedType* type() const { return ownEntity ? ownEntity->type() : nullptr; }
    TypeId typeId() const { return type() ? type()->id() : 0; }
    TypeId entityId() const { return ownEntity ? ownEntity->id() : 0; }

private:
    ReflectedEntity* ownEntity = nullptr;
};

} // namespace Quelmarsh::RTK
