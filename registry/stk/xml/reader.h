#pragma once

#include "base/iptr.h"
#include "framework/streams/ibstream.h"
#include "ipc/reflection/typerepository.h"
#include "registry/stk/serialization.h"
#include "registry/stk/xml/objecthandler.h"
#include "system/xml/iparser.h"

#include <vector>

namespace Quelmarsh::STK::XML
{

// Builds a tree of records from an XML document through a format.
//   - An element whose name is one of the format's record types (compared exactly)
//     makes a new record of that type; other elements make nothing and are
//     transparent: the records inside them go to the nearest enclosing record.
//   - Attributes are applied in name order; those with an empty name or value are
//     dropped, and so are names without an entry in the type's field table. A text
//     that its serializer cannot read leaves the field as the serializer left it.
//   - Each record is handed to the object handler as a child of the record it is
//     nested in; the first record made is the root.
//   - A document that does not parse to its end gives no tree.
// Reads one document, on one thread.
template <class Format>
class Reader final : private Xml::IProcessor
{
public:
    using Root = typename Format::Root;

    Reader(IPtr<IBStream> stream, const Format& format, IObjectHandler<Root>& handler)
        : stream(std::move(stream)), format(format), handler(handler)
    {
    }

    // The root, or null when the document is not well-formed or holds no record.
    IPtr<Root> read()
    {
        handler.reset();
        IPtr<Xml::IParser> parser = format.moduleFactory().template make<Xml::IParser>();
        if (!parser) return {};
        parser->setProcessor(this);
        const Xml::ParseResult result = parser->parse(stream, Xml::IParser::kFromDocument);
        parser->setProcessor(nullptr);
        handler.reset();
        open.clear();
        madeRecord.clear();
        IPtr<Root> tree = std::move(root);
        return result.ok ? tree : IPtr<Root>();
    }

private:
    int32 startElement(Core::StringView name, const Xml::Attributes& attributes) override
    {
        AttributeMap byName;
        for (const auto& [key, value] : attributes)
            if (!key.empty() && !value.empty()) byName[Core::String(key)] = Core::String(value);
        handler.startTag(name, byName);

        IPtr<Root> record = makeRecord(name, byName);
        madeRecord.push_back(bool(record));
        if (!record) return 0;
        if (!open.empty()) handler.addChild(*open.back(), *record);
        open.push_back(record);
        if (!root) root = record;
        handler.beginRecord(*record);
        return 0;
    }

    int32 endElement(Core::StringView name) override
    {
        // Only an element that made a record closes one.
        if (!madeRecord.empty())
        {
            if (madeRecord.back() && !open.empty())
            {
                handler.endRecord();
                open.pop_back();
            }
            madeRecord.pop_back();
        }
        handler.endTag(name);
        return 0;
    }

    int32 comment(Core::StringView text) override
    {
        handler.comment(text);
        return 0;
    }

    int32 characters(Core::StringView text) override
    {
        handler.characters(text);
        return 0;
    }

    IPtr<Root> makeRecord(Core::StringView name, const AttributeMap& attributes) const
    {
        const RTK::IReflectedType* type = format.recordType(name);
        const auto* creator = format.objectCreator();
        if (!type || !creator) return {};
        IPtr<Root> record = creator->createObject(type);
        if (!record) return {};
        const FieldTable* table = format.fieldTable(type->id());
        if (!table) return record;
        void* object = dynamic_cast<void*>(record.get());
        for (const auto& [key, text] : attributes)
        {
            const auto entry = table->find(key);
            if (entry == table->end()) continue;
            if (const RTK::IField* field = type->findField(key))
                entry->second->fromText(text, field->address(object));
        }
        return record;
    }

    IPtr<IBStream> stream;
    const Format& format;
    IObjectHandler<Root>& handler;
    std::vector<IPtr<Root>> open;
    std::vector<bool> madeRecord; // one per open element
    IPtr<Root> root;
};

} // namespace Quelmarsh::STK::XML
