#pragma once

#include "core/singleton.h"
#include "core/structures/lists.h"
#include "registry/dtk/domainmodel.h"
#include "registry/stk/serialization.h"
#include "registry/stk/xml/defaultserializer.h"
#include "registry/stk/xml/futureserializer.h"
#include "registry/stk/xml/listserializer.h"
#include "registry/stk/xml/modulefactory.h"

#include <memory>

namespace Quelmarsh::STK
{
namespace XML
{

// The XML format of a document model: the built-in value forms, lists as "|"-joined
// texts, and the XML writers and parsers of the module factory.
template <class Root>
class DefaultSerialization : public Serialization<Root>
{
public:
    // The built-in forms, in this order; a later one for the same type id replaces an
    // earlier one. Also makes the standard lists known, so that fields of them get a
    // list serializer.
    void registerSerializers() override
    {
        this->template addPolicy<DefaultSerializer<bool>>();
        this->template addPolicy<DefaultSerializer<uint8>>();
        this->template addPolicy<DefaultSerializer<uint16>>();
        this->template addPolicy<DefaultSerializer<uint32>>();
        this->template addPolicy<DefaultSerializer<uint64>>();
        this->template addPolicy<DefaultSerializer<char>>();
        this->template addPolicy<DefaultSerializer<int16>>();
        this->template addPolicy<DefaultSerializer<int32>>();
        this->template addPolicy<DefaultSerializer<long long>>();
        this->template addPolicy<DefaultSerializer<float>>();
        this->template addPolicy<DefaultSerializer<double>>();
        this->template addPolicy<DefaultSerializer<const char*>>();
        this->template addPolicy<DefaultSerializer<const char16*>>();
        this->template addPolicy<DefaultSerializer<Core::String>>();
        this->template addPolicy<DefaultSerializer<Structures::UInt64List>>();
        this->template addPolicy<DefaultSerializer<long>>();
        this->template addPolicy<FutureSerializer<uint64, DefaultSerializer<uint64>>>();
        this->template addPolicy<DefaultSerializer<Core::Path>>();

        this->template declareList<Structures::StringList>();
        this->template declareList<Structures::UInt8List>();
        this->template declareList<Structures::Int16List>();
        this->template declareList<Structures::UInt16List>();
        this->template declareList<Structures::Int32List>();
        this->template declareList<Structures::UInt32List>();
        this->template declareList<Structures::Int64List>();
        this->template declareList<Structures::FloatList>();
        this->template declareList<Structures::DoubleList>();
    }

    std::shared_ptr<IValueSerializer>
    makeListSerializer(std::shared_ptr<const IValueSerializer> element,
                       std::shared_ptr<const IListAccess> list) const override
    {
        const RTK::TypeId listType = list->listType();
        return std::make_shared<ValueSerializerDelegate<ObjectRefSerializer>>(
            ObjectRefSerializer(std::move(element), std::move(list), listType));
    }

    void attachModuleFactory(const ModuleFactory& factory) { modules = &factory; }
    const ModuleFactory& moduleFactory() const { return modules ? *modules : ModuleFactory::instance(); }

private:
    const ModuleFactory* modules = nullptr;
};

} // namespace XML

// Sets up the process-wide Format over a domain model: its object creator, the format's
// serializers, the module factory, then a field table for every type the model took in,
// each record type with its prototype and its name as element name. Run once, by the
// model while it is made; the format's own `instance` asks for the model first, so
// nobody sees the format before this has run.
template <class Format, class Root>
Format& initFormat(const DTK::DomainModel<Root>& model)
{
    Format& format = Core::Singleton<Format>::instance();
    format.setObjectCreator(&model.objectCreator());
    format.registerSerializers();
    format.attachModuleFactory(XML::ModuleFactory::instance());
    for (const auto& entered : model.enteredTypes())
    {
        if (entered.prototype)
            format.addRecordType(*entered.entity->type(), entered.prototype.get());
        else
            format.addValueType(*entered.entity->type());
    }
    return format;
}

} // namespace Quelmarsh::STK
