#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/typerepository.h"
#include "registry/dtk/aggregates.h"
#include "registry/dtk/subtree.h"
#include "registry/stk/serialization.h"
#include "system/xml/iwriter.h"

#include <utility>
#include <vector>

namespace Quelmarsh::STK::XML
{

// Writes records as XML elements through a format: the element name is the record
// type's name, the fields are attributes in the type's field order, and the children
// are nested elements in the order of the type's child collections. A field is left
// out when it equals the prototype's, when its text is empty, and (unless all fields
// are asked for) when it is transient. Every operation answers false once the XML
// writer refuses a call, or for a field that the format has no serializer for.
// One thread at a time.
template <class Format>
class Writer
{
public:
    using Root = typename Format::Root;
    using AttributeList = std::vector<std::pair<Core::String, Core::String>>;

    Writer(const Format& format, Xml::IWriter& xml, bool writeAllFields = false)
        : format(format), xml(xml), writeAllFields(writeAllFields)
    {
    }

    // The record and every record below it.
    bool writeSubTree(const Root& record)
    {
        const uint32 children = RTK::Detail::countTraversal(record);
        if (!writeElementStart(record, {}, children == 0)) return false;
        if (children == 0) return true;
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(record.reflectedTypeId());
        for (auto* aggregate : RTK::Aggregates::Provider<Root>::instance().aggregates(*type))
        {
            const bool written = aggregate->forEachConst(record, [this](const Root* child)
                                                         { return !child || writeSubTree(*child); });
            if (!written) return false;
        }
        return endElement();
    }

    // Starts the record's element (under `name`, or its type's name when that is
    // empty) with its attributes, and closes it at once when asked.
    bool writeElementStart(const Root& record, Core::StringView name, bool close)
    {
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(record.reflectedTypeId());
        if (!type || !collectAttributes(record, *type)) return false;
        if (!startElement(name.empty() ? Core::StringView(type->name()) : name, false)) return false;
        for (const auto& [attribute, text] : pairs)
            if (!text.empty() && xml.attribute(attribute, text) != Xml::IWriter::kOk) return false;
        return !close || endElement();
    }

    bool startElement(Core::StringView name, bool close)
    {
        if (xml.startElement(name) != Xml::IWriter::kOk) return false;
        return !close || endElement();
    }

    bool endElement() { return xml.endElement() == Xml::IWriter::kOk; }

    // The (field name, text) pairs of the fields to write, in field order.
    bool collectAttributes(const Root& record, const RTK::IReflectedType& type)
    {
        pairs.clear();
        const FieldTable* table = format.fieldTable(type.id());
        if (!table) return false;
        const Root* prototype = format.prototype(type.id());
        const void* object = dynamic_cast<const void*>(&record);
        const void* defaults = prototype ? dynamic_cast<const void*>(prototype) : nullptr;
        Core::String text;
        for (const RTK::IField* field : type.fields())
        {
            if (!writeAllFields && field->isTransient()) continue;
            if (defaults && field->equals(object, defaults)) continue;
            const auto entry = table->find(field->name());
            if (entry == table->end()) return false;
            entry->second->toText(field->address(object), text);
            pairs.emplace_back(field->name(), text);
        }
        return true;
    }

    const AttributeList& attributes() const { return pairs; }

private:
    const Format& format;
    Xml::IWriter& xml;
    bool writeAllFields;
    AttributeList pairs;
};

} // namespace Quelmarsh::STK::XML
