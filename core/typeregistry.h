#pragma once

#include "base/ftypes.h"
#include "core/fnv1a.h"
#include "core/iofwd.h"
#include "core/mappedfields.h"
#include "core/mappedfuncs.h"
#include "core/stringview.h"
#include "core/typeinfo.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quelmarsh::Core
{

// The process-wide registry of type descriptions, made on first use with the
// built-in types.
//
// Threads: registration, addField, addFunction, unregister, IO attachment and every
// cache fill (field and function tables, the marked field, chain offsets) run under
// one recursive registry lock. The two name maps sit behind a read/write lock that is
// held only around a probe or an insertion, so lookups run beside a registration and
// see either the old map or the new one. A description reached through a lookup is
// complete once isRegistered says so; its fields and functions must be added before
// anything builds its tables (the caches are built once; a later addition leaves
// built tables as they were).
class TypeRegistry
{
public:
    static TypeRegistry& instance();

    TypeInfo* registerType(const TypeRegistration& registration);
    // With `create`, an unknown name gets a placeholder description.
    TypeInfo* find(StringView name, bool create = false);
    TypeInfo* lookup(StringView name) const;
    TypeInfo* findByWireName(StringView qualifiedWireName) const;
    bool isRegistered(StringView name) const;
    // Removes and destroys the description; its interned name stays. Only for types
    // that no other description or table refers to.
    bool unregister(StringView name);

    // Append a copy of the declaration; answer the new count (0 for a placeholder).
    uint64 addField(TypeInfo* type, const FieldInfo& field);
    uint64 addFunction(TypeInfo* type, const FunctionInfo& function);

    // Attach an IO that the IO registry owns; null for an unregistered name.
    TypeInfo* setBinaryIO(StringView name, BinaryIO* io);
    TypeInfo* setTextIO(StringView name, TextIO* io);

    // Built on first request and cached. An unregistered type or a kind above 3
    // answers an empty table.
    const MappedFields& fieldsOf(const TypeInfo* type, uint8 kind);
    const MappedFields& fieldsOf(StringView name, uint8 kind);
    const MappedFields* findFields(StringView name, uint8 kind);
    const MappedFuncs& functionsOf(const TypeInfo* type);
    const MappedFuncs& functionsOf(StringView name);
    const FieldEntry* markedField(const TypeInfo* type);

    // 0 and empty arrays for an unregistered name.
    uint64 sizeOf(StringView name) const;
    std::span<const FieldInfo> fieldArray(StringView name) const;
    std::span<const FunctionInfo> functionArray(StringView name) const;

    // Empty handles for an unregistered name or a type without create.
    NamedValue makeValue(StringView name) const;
    NamedValue wrapValue(StringView name, void* value) const;
    static NamedValue wrapForeign(const char* typeName, void* value);

    // The registry lock, for the cache fills made outside this class.
    std::unique_lock<std::recursive_mutex> lockForUpdate() { return std::unique_lock(updateLock); }

    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

private:
    using NameMap = std::unordered_map<std::string_view, std::unique_ptr<TypeInfo>, Fnv1aHash>;
    using WireNameMap = std::unordered_map<std::string_view, TypeInfo*, Fnv1aHash>;

    friend struct std::default_delete<TypeRegistry>;
    TypeRegistry();
    ~TypeRegistry();
    static void destroyInstance();

    TypeInfo* findOrAdd(StringView name);
    const char* internedName(StringView name);
    void makeDefaultInstance(TypeInfo* type);
    void releaseBorrowedDefaults(const TypeInfo* type);
    void enterWireName(TypeInfo* type);

    mutable std::shared_mutex mapLock; // held only around probes and insertions
    std::recursive_mutex updateLock;
    std::vector<std::unique_ptr<char[]>> names; // interned names; never move
    NameMap byName;
    WireNameMap byWireName;
};

} // namespace Quelmarsh::Core
