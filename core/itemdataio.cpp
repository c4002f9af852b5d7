/*
 * Streams a composite value's fields through a BinaryCoder in table order. bind pairs each field
 * with the binary IO of its declared type; read and write share eachField and differ only in the
 * step they pass. The stream names no fields, so both sides must be bound to the same layout.
 */
#include "core/itemdataio.h"

#include "core/ioregistry.h"
#include "core/mappedfields.h"
#include "core/typeregistry.h"

namespace Quelmarsh::Core
{

ItemDataIO::ItemDataIO() : context(new Context())
{
    context->registry = &IORegistry::instance();
}

bool ItemDataIO::bind(StringView typeName)
{
    TypeRegistry& types = TypeRegistry::instance();
    const TypeInfo* type = types.lookup(typeName);
    if (!type || !type->isRegistered()) return false;
    const MappedFields& table = types.fieldsOf(type, 1);

    // Collected locally and stored after the loop, so a bind that fails halfway changes neither
    // the context nor fields.
    Structures::vector<BinaryIO*> fieldIOs;
    for (const FieldEntry& entry : table.entries())
    {
        BinaryIO* io =
            IORegistry::dataIO(*context->registry, entry.field->typeName ? entry.field->typeName : "");
        if (!io || !fieldIOs.pushBack(io)) return false;
    }
    context->fieldIOs = fieldIOs;
    fields = &table;
    return true;
}

template <class Value, class Step>
bool ItemDataIO::eachField(Value* object, Step step) const
{
    if (!fields || !object) return false;
    const auto entries = fields->entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        void* field = entries[i].resolve(const_cast<void*>(static_cast<const void*>(object)));
        // Index i pairs entry and IO because bind filled fieldIOs in table order. Fields handled
        // before a failure stay read or written.
        if (!field || !step(*context->fieldIOs[i], field)) return false;
    }
    return true;
}

bool ItemDataIO::read(void* value, BinaryCoder& coder)
{
    return eachField(value, [&](BinaryIO& io, void* field) { return io.read(field, coder); });
}

bool ItemDataIO::write(const void* value, BinaryCoder& coder)
{
    return eachField(value, [&](BinaryIO& io, const void* field) { return io.write(field, coder); });
}

} // namespace Quelmarsh::Core
