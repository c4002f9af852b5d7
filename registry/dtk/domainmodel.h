#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/entities.h"
#include "ipc/reflection/typerepository.h"
#include "registry/dtk/documentparentpolicy.h"
#include "registry/dtk/parentpolicy.h"

#include <type_traits>
#include <vector>

namespace Quelmarsh::RTK
{

// Makes new default objects of reflected types.
template <class Root>
class IObjectCreator
{
public:
    virtual ~IObjectCreator() = default;
    // A new object of the type (the caller holds its one reference), or null when the
    // type has no creator.
    virtual IPtr<Root> createObject(const IReflectedType* type) const = 0;
};

} // namespace Quelmarsh::RTK

namespace Quelmarsh::DTK
{

// The types of one document model: the root type first, then every type entered that
// derives from it, each with its reflected entity, a prototype object holding the
// type's defaults (for writers that leave out unchanged values) and the root type's id.
// It owns the parent policy that groups and child collections report to, and creates
// objects by reflected type.
template <class Root>
class DomainModel : public RTK::IObjectCreator<Root>
{
public:
    struct EnteredType
    {
        RTK::ReflectedEntity* entity = nullptr;
        IPtr<Root> prototype;
        RTK::TypeId rootType = 0;
    };

    DomainModel() { registerCoreTypes(); }
    DomainModel(const DomainModel&) = delete;
    DomainModel& operator=(const DomainModel&) = delete;

    RTK::Detail::IParentPolicy<Root>& parentPolicy() { return policy; }
    const RTK::IObjectCreator<Root>& objectCreator() const { return *this; }

    IPtr<Root> createObject(const RTK::IReflectedType* type) const override
    {
        if (!type || type->id() >= creators.size() || !creators[type->id()]) return {};
        IPtr<Root> object = owned(creators[type->id()]());
        object->setEntity(entities.findById(entityIds[type->id()]));
        return object;
    }

    const RTK::ReflectedEntities& types() const { return entities; }
    const RTK::TypeRepository& typeRecords() const { return records; }
    const std::vector<EnteredType>& enteredTypes() const { return entered; }
    // The entry of a type, or null when the model did not take it in.
    const EnteredType* findType(RTK::TypeId id) const
    {
        for (const EnteredType& type : entered)
            if (type.entity->type()->id() == id) return &type;
        return nullptr;
    }
    RTK::TypeId rootType() const { return entered.empty() ? 0 : entered.front().entity->type()->id(); }
    const Core::String& version() const { return modelVersion; }

    // Registers T and takes it in when it is the first type (the root) or derives from
    // the root; other types are skipped. A type that cannot be made from outside (an
    // abstract or protected root) is taken in without creator and prototype. Answers
    // whether T was taken in.
    template <class T>
    bool enterType()
    {
        const RTK::TypeId id = T::registerType();
        RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(id);
        if (!type || (!entered.empty() && !type->isA(rootType()))) return false;
        if constexpr (std::is_base_of_v<Root, T>)
        {
            if (creators.size() <= id)
            {
                creators.resize(id + 1);
                entityIds.resize(id + 1);
            }
            RTK::ReflectedEntity* entity = entities.addEntity(type);
            records.add(id);
            entityIds[id] = entity->id();
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                creators[id] = &create<T>;
            entered.push_back({entity, createObject(type), entered.empty() ? id : rootType()});
            return true;
        }
        return false;
    }

protected:
    void setVersion(Core::StringView version) { modelVersion.assign(version); }

private:
    using Creator = Root* (*)();

    template <class T>
    static Root* create()
    {
        return new T();
    }

    // The reflection core's built-in value types, once per process.
    static void registerCoreTypes() { RTK::TypeRepository::registerBuiltinTypes(); }

    RTK::Detail::ParentPolicyAdapter<Root, DocumentParentPolicy<Root>> policy;
    RTK::ReflectedEntities entities;
    RTK::TypeRepository records;
    std::vector<EnteredType> entered;
    std::vector<Creator> creators;
    std::vector<RTK::TypeId> entityIds;
    Core::String modelVersion;
};

} // namespace Quelmarsh::DTK
