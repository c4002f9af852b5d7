/*
 * Flattens the fields of a type into one table and reaches their values through its entries. The
 * constructor starts a recursive walk over the type registry, which carries a linked list of the
 * steps taken so far. Each entry gets a chain built from those steps, and resolving or storing
 * follows it from the owner object to the declaring part before touching the field. The searches
 * run from the front, so the first match wins.
 */
#include "core/mappedfields.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"

namespace Quelmarsh::Core
{

void* FieldEntry::resolve(void* ownerObject) const
{
    void* declaring = chain.resolve(ownerObject);
    return declaring ? field->address(declaring) : nullptr;
}

void FieldEntry::store(void* ownerObject, const void* value) const
{
    // Without a declaring object or a copy function nothing is stored, and the caller is not told.
    if (void* declaring = chain.resolve(ownerObject); declaring && field->setCopy)
        field->setCopy(declaring, value);
}

BinaryIO* FieldEntry::binaryIO() const
{
    if (!valueType) return nullptr;
    if (BinaryIO* attached = valueType->binaryIO.load()) return attached;
    // A miss attaches nothing, so the next call asks the registry again; a hit is attached by type
    // name for later calls.
    BinaryIO* io = IORegistry::dataIO(valueType->name);
    if (io) TypeRegistry::instance().setBinaryIO(valueType->name, io);
    return io;
}

TextIO* FieldEntry::textIO() const
{
    if (!valueType) return nullptr;
    if (TextIO* attached = valueType->textIO.load()) return attached;
    TextIO* io = IORegistry::textIO(valueType->name);
    if (io) TypeRegistry::instance().setTextIO(valueType->name, io);
    return io;
}

bool FieldEntry::hasTraits() const
{
    return traits() != nullptr;
}

const CollectionTraits* FieldEntry::traits() const
{
    return valueType ? valueType->collectionTraits.get() : nullptr;
}

MappedFields::MappedFields(const TypeInfo* type, uint8 kind)
    : owner(type), tableKind(kind), context(new Context())
{
    if (type) collect(type->name, nullptr);
}

std::span<const FieldEntry> MappedFields::entries() const
{
    // A default-constructed table has no context and reads as empty.
    if (!context) return {};
    return context->entries;
}

// Bases are visited only at the top level: bases of bases and of embedded types are not.
void MappedFields::collect(StringView typeName, const AnyProxyChain::StepLink* chain)
{
    TypeRegistry& registry = TypeRegistry::instance();
    const TypeInfo* type = registry.lookup(typeName);
    if (!type) return;
    if (!chain)
        for (uint64 i = type->baseCount; i-- > 0;)
        {
            const BaseInfo& base = type->bases[i];
            // The link lives in this stack frame, so chains are built while the nested call is
            // still running. Being non-null, it also tells that call to leave out the bases.
            const AnyProxyChain::StepLink link{base.cast, chain};
            collect(base.name, &link);
        }
    const bool childTable = tableKind == 3;
    for (uint64 i = 0; i < type->fieldCount; ++i)
    {
        const FieldInfo& field = type->fields[i];
        // Tested before embedding, so kind 2 drops a skippable embedded field together with
        // everything inside it.
        if (tableKind == 2 && (field.flags & kFieldSkippable)) continue;
        if (field.flags & kFieldEmbedded)
        {
            const AnyProxyChain::StepLink link{field.address, chain};
            collect(field.typeName, &link);
            continue;
        }
        // Embedded fields never get here: their own children flag is ignored, and the fields
        // inside them are judged one by one.
        if (bool(field.flags & kFieldChildren) != childTable) continue;
        FieldEntry entry;
        entry.owner = owner;
        entry.valueType = registry.lookup(field.typeName);
        entry.field = &field;
        entry.index = static_cast<uint8>(context->entries.size());
        entry.chain = AnyProxyChain::build(chain, true);
        context->entries.push_back(std::move(entry));
    }
}

const FieldEntry* MappedFields::findByName(StringView name) const
{
    for (const FieldEntry& entry : entries())
        if (StringView(entry.field->name ? entry.field->name : "") == name) return &entry;
    return nullptr;
}

const FieldEntry* MappedFields::findByAddress(void* object, const void* fieldAddress) const
{
    for (const FieldEntry& entry : entries())
        if (entry.field->address && entry.field->address(object) == fieldAddress) return &entry;
    return nullptr;
}

const FieldEntry* MappedFields::findByOffset(uint64 offset) const
{
    for (const FieldEntry& entry : entries())
        if (entry.field->offset == offset) return &entry;
    return nullptr;
}

} // namespace Quelmarsh::Core
