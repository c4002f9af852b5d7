#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ireflectedtype.h"
#include "registry/dtk/domainmodel.h"
#include "registry/stk/ivalueserializer.h"
#include "registry/stk/xml/listserializer.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Quelmarsh::STK
{

// Field name -> serializer of the field's type.
using FieldTable = std::map<Core::String, const IValueSerializer*, std::less<>>;

// What a format knows of one document model whose objects have the root type RootT:
// the value serializers by type id, one field table per record and value-object type,
// the record types by element name with their prototypes, and the object creator.
//
// Filled once while the format is set up; read-only afterwards, so any thread may read.
template <class RootT>
class Serialization
{
public:
    using Root = RootT;

    Serialization() = default;
    Serialization(const Serialization&) = delete;
    Serialization& operator=(const Serialization&) = delete;
    virtual ~Serialization() = default;

    // Registers the format's serializers, in their order.
    virtual void registerSerializers() = 0;
    // A serializer of a list type whose elements the element serializer converts.
    virtual std::shared_ptr<IValueSerializer>
    makeListSerializer(std::shared_ptr<const IValueSerializer> element,
                       std::shared_ptr<const IListAccess> list) const = 0;

    // --- set-up ---

    void setObjectCreator(const RTK::IObjectCreator<Root>* objectCreator) { creator = objectCreator; }

    // Keeps the serializer; it replaces an earlier one of the same type id in the map.
    void addSerializer(std::shared_ptr<IValueSerializer> serializer)
    {
        byType[serializer->typeId()] = serializer;
        owned.push_back(std::move(serializer));
    }
    template <class Policy>
    void addPolicy()
    {
        addSerializer(std::make_shared<ValueSerializerProxy<Policy>>());
    }

    // Makes List known as a list type, so that fields of it can get a list serializer.
    template <class List>
    void declareList()
    {
        auto access = std::make_shared<ListAccess<List>>();
        lists[access->listType()] = std::move(access);
    }

    // A record type: its field table, its element name (the type's name) and its
    // prototype, whose field values are left out when writing.
    void addRecordType(const RTK::IReflectedType& type, const Root* prototype)
    {
        addValueType(type);
        prototypes[type.id()] = prototype;
        elements[type.name()] = &type;
    }

    // A value-object type: its field table only.
    void addValueType(const RTK::IReflectedType& type) { tables[type.id()] = makeFieldTable(type); }

    // --- use ---

    const RTK::IObjectCreator<Root>* objectCreator() const { return creator; }

    const IValueSerializer* serializer(RTK::TypeId type) const
    {
        const auto found = byType.find(type);
        return found == byType.end() ? nullptr : found->second.get();
    }

    const FieldTable* fieldTable(RTK::TypeId type) const
    {
        const auto found = tables.find(type);
        return found == tables.end() ? nullptr : &found->second;
    }

    const Root* prototype(RTK::TypeId type) const
    {
        const auto found = prototypes.find(type);
        return found == prototypes.end() ? nullptr : found->second;
    }

    // The record type written under the element name (compared exactly), or null.
    const RTK::IReflectedType* recordType(Core::StringView elementName) const
    {
        const auto found = elements.find(elementName);
        return found == elements.end() ? nullptr : found->second;
    }

private:
    // A field whose type has no serializer but is a declared list of a type that has
    // one gets a list serializer, registered for the list type; other such fields get
    // no entry.
    FieldTable makeFieldTable(const RTK::IReflectedType& type)
    {
        FieldTable table;
        for (const RTK::IField* field : type.fields())
        {
            const IValueSerializer* found = serializer(field->typeId());
            if (!found) found = makeListSerializerFor(field->typeId());
            if (found) table[field->name()] = found;
        }
        return table;
    }

    const IValueSerializer* makeListSerializerFor(RTK::TypeId type)
    {
        const auto list = lists.find(type);
        if (list == lists.end()) return nullptr;
        const auto element = byType.find(list->second->elementType());
        if (element == byType.end()) return nullptr;
        addSerializer(makeListSerializer(element->second, list->second));
        return serializer(type);
    }

    std::vector<std::shared_ptr<IValueSerializer>> owned;
    std::map<RTK::TypeId, std::shared_ptr<const IValueSerializer>> byType;
    std::map<RTK::TypeId, std::shared_ptr<const IListAccess>> lists;
    std::map<RTK::TypeId, FieldTable> tables;
    std::map<RTK::TypeId, const Root*> prototypes;
    std::map<Core::String, const RTK::IReflectedType*, std::less<>> elements;
    const RTK::IObjectCreator<Root>* creator = nullptr;
};

} // namespace Quelmarsh::STK
