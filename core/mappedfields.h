#pragma once

#include "base/ftypes.h"
#include "core/anyproxychain.h"
#include "core/simplereference.h"
#include "core/stringview.h"
#include "core/typeinfo.h"

#include <span>
#include <vector>

namespace Quelmarsh::Core
{

// One field of a flat field table.
struct FieldEntry
{
    const TypeInfo* owner = nullptr;     // the table's type
    const TypeInfo* valueType = nullptr; // the field's type; null when it has no description
    const FieldInfo* field = nullptr;    // the declaration, in the declaring type
    uint8 index = 0;                     // position in the table
    AnyProxyChain chain;                 // owner object -> declaring object

    // The field's value inside an owner object.
    void* resolve(void* ownerObject) const;
    // Copy-assigns the value to the field of an owner object.
    void store(void* ownerObject, const void* value) const;
    // The IO attached to the value type; on first use it is fetched from the IO
    // registry and attached. Null without a value type or an IO.
    BinaryIO* binaryIO() const;
    TextIO* textIO() const;
    bool hasTraits() const;
    const CollectionTraits* traits() const;
};

// The flat field table of a type and kind: the fields of its bases (last base first),
// then its own, each embedded field replaced by the fields of its type.
//   kind 0, 1: every field without kFieldChildren
//   kind 2:    every field without kFieldChildren or kFieldSkippable
//   kind 3:    only fields with kFieldChildren
// Take tables from TypeRegistry::fieldsOf, which builds each once and caches it.
class MappedFields
{
public:
    struct Context : SimpleReference<int32>
    {
        std::vector<FieldEntry> entries;
    };

    MappedFields() = default;
    MappedFields(const TypeInfo* type, uint8 kind);

    const TypeInfo* type() const { return owner; }
    uint8 kind() const { return tableKind; }
    std::span<const FieldEntry> entries() const;

    const FieldEntry* findByName(StringView name) const;
    // Compares the declaration's own address accessor; the chain is not applied.
    const FieldEntry* findByAddress(void* object, const void* fieldAddress) const;
    const FieldEntry* findByOffset(uint64 offset) const;

private:
    void collect(StringView typeName, const AnyProxyChain::StepLink* chain);

    const TypeInfo* owner = nullptr;
    uint8 tableKind = 0;
    SharedContext<Context> context;
};

} // namespace Quelmarsh::Core
