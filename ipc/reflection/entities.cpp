/*
 * Keeps entities in a vector that owns them, with two maps of raw pointers for lookup.
 * createEntity only prepares an entry; add takes ownership and indexes it.
 */
#include "ipc/reflection/entities.h"

namespace Quelmarsh::RTK
{

std::unique_ptr<ReflectedEntity> ReflectedEntities::createEntity(IReflectedType* type) const
{
    auto entity = std::make_unique<ReflectedEntity>(type);
    // The id is a position: with three entities listed, the next gets 3. Two created before either
    // is added share an id.
    entity->setIdentity(TypeId(list.size()), type ? Core::StringView(type->name()) : Core::StringView());
    return entity;
}

ReflectedEntity* ReflectedEntities::add(std::unique_ptr<ReflectedEntity> entity)
{
    // Read before the move empties the unique_ptr; growth of the vector does not move the entity
    // itself.
    ReflectedEntity* added = entity.get();
    if (!added) return nullptr;
    list.push_back(std::move(entity));
    byId.insert_or_assign(added->id(), added);
    byName.insert_or_assign(added->name(), added);
    return added;
}

ReflectedEntity* ReflectedEntities::findById(TypeId id) const
{
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

ReflectedEntity* ReflectedEntities::findByName(Core::StringView name) const
{
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

IReflectedType* ReflectedEntities::findTypeById(TypeId id) const
{
    const ReflectedEntity* found = findById(id);
    return found ? found->type() : nullptr;
}

IReflectedType* ReflectedEntities::findTypeByName(Core::StringView name) const
{
    const ReflectedEntity* found = findByName(name);
    return found ? found->type() : nullptr;
}

} // namespace Quelmarsh::RTK
