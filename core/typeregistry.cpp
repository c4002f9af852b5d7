/*
 * Keeps one description per type name, as a placeholder or as a registered type, and answers
 * lookups, casts, field and function tables and value handles from it. Registration fills a
 * description under updateLock and publishes it by storing its details; readers find it through
 * maps guarded by mapLock and load details to tell a registered type from a placeholder. Tables
 * are built on first request and cached in TypeDetails, so fields and functions belong between
 * registerType and the first table request. Where both locks are needed, updateLock is taken
 * first.
 */
#include "core/typeregistry.h"

#include "base/atcodeexit.h"
#include "core/builtintypes.h"
#include "core/typedetails.h"

#include <cstdlib>
#include <cstring>

namespace Quelmarsh::Core
{

namespace
{

TypeRegistry* theRegistry = nullptr;
std::once_flag registryCreated;

// One shared empty table lets the lookups return a reference even when no description exists to
// hold a table.
const MappedFields& emptyFields()
{
    static const MappedFields empty;
    return empty;
}

const MappedFuncs& emptyFuncs()
{
    static const MappedFuncs empty;
    return empty;
}

// A null name matches nothing; the test must come before the name is turned into a view.
bool sameName(const char* name, StringView other)
{
    return name && StringView(name) == other;
}

// Linear search in registration order; the first match wins. A placeholder's null array is fine
// here because its count is 0.
const BaseInfo* findBase(const BaseInfo* bases, uint64 count, StringView name)
{
    for (uint64 i = 0; i < count; ++i)
        if (sameName(bases[i].name, name)) return &bases[i];
    return nullptr;
}

// shortName: after the last ':'; namespaceName: before it, without trailing ':'.
void deriveNames(TypeDetails& details, StringView name)
{
    // For "A::B::C" the last ':' is at index 5, so shortName is "C", the rest "A::B::" is stripped
    // to "A::B", and qualifiedWireName becomes "A::B::C", or "A::B::X" with the alias "X". The
    // parts are views into `name`, so the caller must pass text that outlives the details.
    details.fullName = name;
    const auto colon = name.rfind(':');
    details.shortName = colon == StringView::npos ? name : name.substr(colon + 1);
    StringView space = name.substr(0, name.size() - details.shortName.size());
    while (!space.empty() && space.back() == ':')
        space.remove_suffix(1);
    details.namespaceName = space;
    // With an alias, this view points into details.wireAlias, so the alias must be set before this
    // call and left unchanged after it.
    details.wireName = details.wireAlias.empty() ? details.shortName : StringView(details.wireAlias);
    details.qualifiedWireName.clear();
    if (!details.namespaceName.empty())
    {
        details.qualifiedWireName.append(details.namespaceName);
        details.qualifiedWireName.append("::");
    }
    details.qualifiedWireName.append(details.wireName);
}

// Appends without freeing the array that built tables may point into: a full array
// is kept aside and its entries continue in a larger copy.
template <typename Entry>
void appendKeepingOldArray(std::vector<Entry>& entries, std::vector<std::vector<Entry>>& outgrown,
                           const Entry& entry)
{
    // A push_back into a full vector would reallocate and free the array. With 4 entries at
    // capacity 4, a copy with room for 8 takes over and the old 4 stay at their addresses. An
    // empty vector has no entries to preserve, so it grows in the normal way.
    if (!entries.empty() && entries.size() == entries.capacity())
    {
        std::vector<Entry> larger;
        larger.reserve(entries.size() * 2);
        larger.assign(entries.begin(), entries.end());
        // Moving a vector hands over its heap array, so pointers into it stay valid, also when
        // `outgrown` itself grows later.
        outgrown.push_back(std::move(entries));
        entries = std::move(larger);
    }
    entries.push_back(entry);
}

} // namespace

// Defined here because deleting TypeDetails needs the complete type, which the header only
// declares. The default instance is not destroyed here; the registry must do that beforehand.
TypeInfo::~TypeInfo()
{
    delete details.load();
}

bool TypeInfo::isNamed(StringView other) const
{
    return sameName(name, other);
}

bool TypeInfo::isA(StringView other) const
{
    // Only the listed bases and interfaces are searched, without following their own bases, so an
    // indirect base counts only if the registration names it.
    return isNamed(other) || findBase(bases, baseCount, other) || implements(other);
}

bool TypeInfo::implements(StringView interfaceName) const
{
    return findBase(interfaces, interfaceCount, interfaceName) != nullptr;
}

void* TypeInfo::cast(StringView target, void* value) const
{
    // Same order as isA: own name, bases, interfaces. A base that matches but has no cast function
    // ends the search with null, so isA can be true where cast answers null.
    if (isNamed(target)) return value;
    if (const BaseInfo* base = findBase(bases, baseCount, target))
        return base->cast ? base->cast(value) : nullptr;
    return interfaceCast(target, value);
}

void* TypeInfo::interfaceCast(StringView interfaceName, void* value) const
{
    const BaseInfo* base = findBase(interfaces, interfaceCount, interfaceName);
    return base && base->cast ? base->cast(value) : nullptr;
}

const FieldEntry* TypeInfo::markedField() const
{
    return TypeRegistry::instance().markedField(this);
}

StringView TypeInfo::fullName() const
{
    // The acquire load pairs with the release store in registerType: a non-null pointer means the
    // name parts are fully written. The other name getters rely on the same pairing.
    const TypeDetails* d = details.load(std::memory_order_acquire);
    return d ? d->fullName : StringView();
}

StringView TypeInfo::shortName() const
{
    const TypeDetails* d = details.load(std::memory_order_acquire);
    return d ? d->shortName : StringView();
}

StringView TypeInfo::namespaceName() const
{
    const TypeDetails* d = details.load(std::memory_order_acquire);
    return d ? d->namespaceName : StringView();
}

StringView TypeInfo::wireName() const
{
    const TypeDetails* d = details.load(std::memory_order_acquire);
    return d ? d->wireName : StringView();
}

StringView TypeInfo::qualifiedWireName() const
{
    const TypeDetails* d = details.load(std::memory_order_acquire);
    return d ? StringView(d->qualifiedWireName) : StringView();
}

TypeRegistry::TypeRegistry()
{
    byName.max_load_factor(1.0f);
    byWireName.max_load_factor(1.0f);
}

TypeRegistry::~TypeRegistry()
{
    // The keys are views into strings owned by the descriptions, so this map is emptied before
    // byName frees them.
    byWireName.clear();
    // Default instances go first, while every description they may refer to still exists.
    for (auto& [name, type] : byName)
        if (type->ownsDefault && type->destroy) type->destroy(type->defaultInstance.exchange(nullptr));
    byName.clear();
}

TypeRegistry& TypeRegistry::instance()
{
    // A throw leaves the flag unset, so the next call starts creation again.
    std::call_once(registryCreated,
                   []
                   {
                       // The built-in types get the registry as an argument because theRegistry is
                       // still null and calling instance() from inside call_once would deadlock.
                       // Until release(), the unique_ptr frees a partly filled registry if
                       // something throws.
                       std::unique_ptr<TypeRegistry> registry(new TypeRegistry());
                       registerBuiltinTypes(*registry);
                       theRegistry = registry.release();
                       runAtCodeExit(&TypeRegistry::destroyInstance);
                   });
    return *theRegistry;
}

void TypeRegistry::destroyInstance()
{
    delete theRegistry;
    theRegistry = nullptr;
}

const char* TypeRegistry::internedName(StringView name)
{
    // The caller must hold mapLock exclusively, as findOrAdd does, since nothing else guards
    // `names`. Growth of the vector moves the owning pointers but not the characters, so the
    // returned address stays valid until the registry is destroyed.
    auto text = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(text.get(), name.data(), name.size());
    text[name.size()] = '\0';
    names.push_back(std::move(text));
    return names.back().get();
}

TypeInfo* TypeRegistry::findOrAdd(StringView name)
{
    // The common case needs only the shared lock. That lock cannot be upgraded, so it is dropped
    // before the exclusive one is taken, and the second search catches a name that another thread
    // added in between.
    if (TypeInfo* known = lookup(name)) return known;
    std::unique_lock exclusive(mapLock);
    auto found = byName.find(name);
    if (found != byName.end()) return found->second.get();
    auto type = std::make_unique<TypeInfo>();
    type->name = internedName(name);
    TypeInfo* added = type.get();
    // The key views the interned copy, because the caller's text may vanish after the call.
    byName.emplace(StringView(added->name, name.size()), std::move(type));
    return added;
}

TypeInfo* TypeRegistry::find(StringView name, bool create)
{
    return create ? findOrAdd(name) : lookup(name);
}

TypeInfo* TypeRegistry::lookup(StringView name) const
{
    // The lock covers the probe only. The returned pointer stays usable because descriptions are
    // held by unique_ptr and do not move on a rehash; it ends with unregister or the registry. The
    // mutex is not recursive, so a thread holding mapLock must not call this.
    std::shared_lock shared(mapLock);
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second.get();
}

TypeInfo* TypeRegistry::findByWireName(StringView qualifiedWireName) const
{
    std::shared_lock shared(mapLock);
    auto found = byWireName.find(qualifiedWireName);
    return found == byWireName.end() ? nullptr : found->second;
}

bool TypeRegistry::isRegistered(StringView name) const
{
    const TypeInfo* type = lookup(name);
    return type && type->isRegistered();
}

TypeInfo* TypeRegistry::registerType(const TypeRegistration& registration)
{
    auto guard = lockForUpdate();
    TypeInfo* type = findOrAdd(registration.name);
    if (type->isRegistered()) return type; // the first registration of a name wins

    auto details = std::make_unique<TypeDetails>();
    // An unknown related type gets a placeholder, so types can be registered in any order. Storing
    // the interned name frees the description from the lifetime of the caller's string.
    type->relatedType = registration.relatedType ? findOrAdd(registration.relatedType)->name : nullptr;
    type->underlyingType =
        registration.underlyingType ? findOrAdd(registration.underlyingType)->name : nullptr;
    type->size = registration.size;
    type->selfAccessor = registration.selfAccessor;
    // Must precede deriveNames, which chooses the wire name by whether the alias is empty.
    if (registration.wireAlias) details->wireAlias = registration.wireAlias;
    deriveNames(*details, StringView(type->name, registration.name.size()));

    if (registration.bases)
        details->bases.assign(registration.bases, registration.bases + registration.baseCount);
    if (registration.interfaces)
        details->interfaces.assign(registration.interfaces,
                                   registration.interfaces + registration.interfaceCount);
    // These point into the vectors' heap arrays, so details->bases and details->interfaces must
    // not be changed once set.
    type->bases = details->bases.data();
    type->baseCount = details->bases.size();
    type->interfaces = details->interfaces.data();
    type->interfaceCount = details->interfaces.size();
    type->fields = nullptr;
    type->fieldCount = 0;
    type->functions = nullptr;
    type->functionCount = 0;

    type->create = registration.create;
    type->destroy = registration.destroy;
    type->copy = registration.copy;
    type->move = registration.move;
    type->equals = registration.equals;
    type->less = registration.less;

    if (registration.collectionTraits)
        type->collectionTraits = std::make_unique<CollectionTraits>(*registration.collectionTraits);
    // The extension counts as present only when its pointer is set; bytes in `value` alone are not
    // kept.
    if (registration.extension.pointer)
        type->extension = std::make_unique<TypeExtension>(registration.extension);

    // Publishes the writes above to readers that load details with acquire, so whatever they rely
    // on must be set before this line. The two calls below come after it: create() then finds its
    // type registered, and enterWireName needs details to get a non-empty key. A reader may
    // therefore see a registered type whose default instance is still null.
    type->details.store(details.release(), std::memory_order_release);
    makeDefaultInstance(type);
    enterWireName(type);
    return type;
}

void TypeRegistry::makeDefaultInstance(TypeInfo* type)
{
    // An instance may already be present on loan. If a derived type was registered first, its base
    // holds a pointer into the derived instance and makes none of its own. Without destroy no
    // instance is made, since it could not be released.
    if (!type->create || !type->destroy || type->defaultInstance.load()) return;
    void* instance = type->create();
    if (!instance) return;
    type->defaultInstance.store(instance);
    type->ownsDefault = true;
    auto lend = [&](const BaseInfo& base)
    {
        TypeInfo* target = findOrAdd(base.name);
        // The first lender wins, and a base that has its own instance keeps it. ownsDefault stays
        // false on the borrower, which keeps it from destroying part of another type's object.
        if (!target->defaultInstance.load() && base.cast) target->defaultInstance.store(base.cast(instance));
    };
    for (uint64 i = 0; i < type->baseCount; ++i)
        lend(type->bases[i]);
    for (uint64 i = 0; i < type->interfaceCount; ++i)
        lend(type->interfaces[i]);
}

// A base or interface that borrowed this type's default instance must not keep a
// pointer to it once the instance is gone.
void TypeRegistry::releaseBorrowedDefaults(const TypeInfo* type)
{
    // Has to run while the instance is alive and still stored, because the lent addresses are
    // recomputed by casting it.
    void* instance = type->defaultInstance.load();
    if (!type->ownsDefault || !instance) return;
    auto reclaim = [&](const BaseInfo& base)
    {
        TypeInfo* target = lookup(base.name);
        if (target && target != type && !target->ownsDefault && base.cast)
        {
            void* lent = base.cast(instance);
            // Clears the pointer only if it equals the address lent by this type; a loan from
            // another derived type stays.
            target->defaultInstance.compare_exchange_strong(lent, nullptr);
        }
    };
    for (uint64 i = 0; i < type->baseCount; ++i)
        reclaim(type->bases[i]);
    for (uint64 i = 0; i < type->interfaceCount; ++i)
        reclaim(type->interfaces[i]);
}

void TypeRegistry::enterWireName(TypeInfo* type)
{
    StringView key = type->qualifiedWireName();
    std::unique_lock exclusive(mapLock);
    // The latest registration wins; the key must belong to the description it names.
    byWireName.erase(key);
    byWireName.emplace(key, type);
}

bool TypeRegistry::unregister(StringView name)
{
    auto guard = lockForUpdate();
    // Declared outside the inner block so that the description outlives the map entries and is
    // freed after mapLock is released, but still under updateLock. The steps below need mapLock
    // free, as releaseBorrowedDefaults calls lookup.
    std::unique_ptr<TypeInfo> removed;
    {
        std::unique_lock exclusive(mapLock);
        auto found = byName.find(name);
        if (found == byName.end()) return false;
        removed = std::move(found->second);
        byName.erase(found);
        auto wire = byWireName.find(removed->qualifiedWireName());
        // A later registration may have taken over the wire name; its entry must stay.
        if (wire != byWireName.end() && wire->second == removed.get()) byWireName.erase(wire);
    }
    releaseBorrowedDefaults(removed.get());
    if (removed->ownsDefault && removed->destroy)
        removed->destroy(removed->defaultInstance.exchange(nullptr));
    return true;
}

uint64 TypeRegistry::addField(TypeInfo* type, const FieldInfo& field)
{
    auto guard = lockForUpdate();
    TypeDetails* details = type ? type->details.load() : nullptr;
    if (!details) return 0;
    appendKeepingOldArray(details->fields, details->outgrownFields, field);
    // Read again after each append, since the entries may have moved to a larger array.
    type->fields = details->fields.data();
    type->fieldCount = details->fields.size();
    return type->fieldCount;
}

uint64 TypeRegistry::addFunction(TypeInfo* type, const FunctionInfo& function)
{
    auto guard = lockForUpdate();
    TypeDetails* details = type ? type->details.load() : nullptr;
    if (!details) return 0;
    appendKeepingOldArray(details->functions, details->outgrownFunctions, function);
    type->functions = details->functions.data();
    type->functionCount = details->functions.size();
    return type->functionCount;
}

TypeInfo* TypeRegistry::setBinaryIO(StringView name, BinaryIO* io)
{
    auto guard = lockForUpdate();
    TypeInfo* type = lookup(name);
    // A placeholder is refused like an unknown name, so an IO can be attached only after
    // registration.
    if (!type || !type->isRegistered()) return nullptr;
    type->binaryIO.store(io);
    return type;
}

TypeInfo* TypeRegistry::setTextIO(StringView name, TextIO* io)
{
    auto guard = lockForUpdate();
    TypeInfo* type = lookup(name);
    if (!type || !type->isRegistered()) return nullptr;
    type->textIO.store(io);
    return type;
}

const MappedFields& TypeRegistry::fieldsOf(const TypeInfo* type, uint8 kind)
{
    TypeDetails* details = type ? type->details.load(std::memory_order_acquire) : nullptr;
    if (!details || kind >= details->fieldTables.size()) return emptyFields();
    TypeDetails::FieldTableSlot& slot = details->fieldTables[kind];
    // Double-checked: the first test avoids the lock once the table exists, the second stops a
    // thread that waited for the lock from building it again. The table is assigned in place and
    // not rebuilt, so returned references stay valid as long as the description does.
    if (!slot.built.load(std::memory_order_acquire))
    {
        auto guard = lockForUpdate();
        if (!slot.built.load(std::memory_order_relaxed))
        {
            slot.table = MappedFields(type, kind);
            slot.built.store(true, std::memory_order_release);
        }
    }
    return slot.table;
}

const MappedFields& TypeRegistry::fieldsOf(StringView name, uint8 kind)
{
    return fieldsOf(lookup(name), kind);
}

const MappedFields* TypeRegistry::findFields(StringView name, uint8 kind)
{
    const TypeInfo* type = lookup(name);
    // Null means the name is unknown; a placeholder gives a pointer to the empty table instead.
    return type ? &fieldsOf(type, kind) : nullptr;
}

const MappedFuncs& TypeRegistry::functionsOf(const TypeInfo* type)
{
    TypeDetails* details = type ? type->details.load(std::memory_order_acquire) : nullptr;
    if (!details) return emptyFuncs();
    if (!details->functionTableBuilt.load(std::memory_order_acquire))
    {
        auto guard = lockForUpdate();
        if (!details->functionTableBuilt.load(std::memory_order_relaxed))
        {
            details->functionTable = MappedFuncs(type);
            details->functionTableBuilt.store(true, std::memory_order_release);
        }
    }
    return details->functionTable;
}

const MappedFuncs& TypeRegistry::functionsOf(StringView name)
{
    return functionsOf(lookup(name));
}

const FieldEntry* TypeRegistry::markedField(const TypeInfo* type)
{
    TypeDetails* details = type ? type->details.load(std::memory_order_acquire) : nullptr;
    if (!details) return nullptr;
    // The cached index refers to this kind-1 table, which is built once, so the index cannot go
    // stale.
    const MappedFields& table = fieldsOf(type, 1);
    uint64 index = details->markedFieldIndex.load(std::memory_order_acquire);
    if (index == TypeDetails::kMarkedUnknown)
    {
        auto guard = lockForUpdate();
        index = details->markedFieldIndex.load(std::memory_order_relaxed);
        if (index == TypeDetails::kMarkedUnknown)
        {
            index = TypeDetails::kMarkedNone;
            // The first flagged entry wins. Its index is used below as a position in entries(), so
            // the two must agree, and it must not equal 256 (none) or 257 (not searched yet).
            for (const FieldEntry& entry : table.entries())
                if (entry.field->flags & kFieldMarked)
                {
                    index = entry.index;
                    break;
                }
            details->markedFieldIndex.store(index, std::memory_order_release);
        }
    }
    return index == TypeDetails::kMarkedNone ? nullptr : &table.entries()[index];
}

uint64 TypeRegistry::sizeOf(StringView name) const
{
    const TypeInfo* type = lookup(name);
    // A registered type may also have size 0, so 0 alone does not prove that the name is
    // unregistered.
    return type && type->isRegistered() ? type->size : 0;
}

std::span<const FieldInfo> TypeRegistry::fieldArray(StringView name) const
{
    const TypeInfo* type = lookup(name);
    if (!type || !type->isRegistered()) return {};
    // The span is a snapshot: after a later addField it still covers the old count, and its array
    // is kept even if outgrown.
    return {type->fields, type->fieldCount};
}

std::span<const FunctionInfo> TypeRegistry::functionArray(StringView name) const
{
    const TypeInfo* type = lookup(name);
    if (!type || !type->isRegistered()) return {};
    return {type->functions, type->functionCount};
}

NamedValue TypeRegistry::makeValue(StringView name) const
{
    const TypeInfo* type = lookup(name);
    if (!type || !type->isRegistered() || !type->create) return {};
    // The handle owns the new value and destroys it through the type's destroy. If create answers
    // null, the handle has a name but no value, and its destructor does nothing.
    return NamedValue(type->name, type->create(), type->destroy);
}

NamedValue TypeRegistry::wrapValue(StringView name, void* value) const
{
    const TypeInfo* type = lookup(name);
    // On an unregistered name the value is not taken over and remains the caller's; otherwise the
    // handle destroys it through the type's destroy.
    if (!type || !type->isRegistered()) return {};
    return NamedValue(type->name, value, type->destroy);
}

NamedValue TypeRegistry::wrapForeign(const char* typeName, void* value)
{
    // The null deleter leaves ownership with the caller. The name pointer is stored as given, so
    // the text must outlive the handle.
    return NamedValue(typeName, value, nullptr);
}

} // namespace Quelmarsh::Core
