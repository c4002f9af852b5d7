/*
 * Finds the binary or text IO for a type name and reads or writes single fields with it. A lookup
 * first probes the entry under the shared lock; when the slot is empty, lookupOrMake builds an
 * item IO under makeLock, binds it and stores it for later calls. The field functions at the end
 * take the IO from the process-wide registry by the field's declared type name and hand it the
 * address of the value inside the object.
 */
#include "core/ioregistry.h"

#include "core/fnv1a.h"
#include "core/itemcsvio.h"
#include "core/itemdataio.h"
#include "core/mappedfields.h"
#include "core/typeregistry.h"
#include "core/valueserializers.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Quelmarsh::Core
{

std::size_t IORegistry::NameHash::operator()(StringView name) const
{
    return Fnv1aHash()(name);
}

IORegistry::~IORegistry()
{
    for (auto& [name, slots] : entries)
    {
        delete slots.dataIO;
        delete slots.textIO;
    }
}

IORegistry& IORegistry::instance()
{
    static IORegistry* const registry = []
    {
        // The type registry is complete first, so at exit it goes after this one.
        TypeRegistry::instance();
        static IORegistry processWide;
        // The registry is passed in, as a call of instance() from here would re-enter the
        // initialisation of the static that is still running.
        registerDefaultSerializers(processWide);
        return &processWide;
    }();
    return *registry;
}

IORegistry::Entry& IORegistry::entry(IORegistry& registry, StringView typeName)
{
    // The lock is exclusive from the start, since the name may have to be added. The returned
    // reference outlives it: map nodes keep their address when the table grows.
    std::unique_lock guard(registry.lock);
    const auto found = registry.entries.find(typeName);
    if (found != registry.entries.end()) return found->second;
    return registry.entries.emplace(std::string(typeName), Entry{}).first->second;
}

template <class IO>
IO* IORegistry::storedIO(StringView typeName, IO* Entry::*slot) const
{
    std::shared_lock guard(lock);
    const auto found = entries.find(typeName);
    return found == entries.end() ? nullptr : found->second.*slot;
}

template <class IO>
IO* IORegistry::lookupOrMake(IORegistry& registry, StringView typeName, IO* Entry::*slot)
{
    if (IO* known = registry.storedIO(typeName, slot)) return known;

    std::lock_guard making(registry.makeLock);
    if (IO* known = registry.storedIO(typeName, slot)) return known; // made by another thread meanwhile
    TypeRegistry& types = TypeRegistry::instance();
    const TypeInfo* type = types.lookup(typeName);
    if (!type || !type->isRegistered() || types.fieldsOf(type, 1).entries().empty()) return nullptr;

    const std::string name(typeName);
    // For a type A with a field of type B that has a field of type A, the inner request for A
    // fails here, so B and then A get no IO.
    if (!registry.binding.insert(name).second) return nullptr; // its fields lead back to it
    // Takes the mark away on each way out, a failed bind included. It refers to name, which is
    // therefore declared before it.
    struct Unmark
    {
        std::unordered_set<std::string>& binding;
        const std::string& name;
        ~Unmark() { binding.erase(name); }
    } unmark{registry.binding, name};

    using Item = std::conditional_t<std::is_same_v<IO, BinaryIO>, ItemDataIO, ItemCSVIO>;
    auto item = std::make_unique<Item>();
    if (!item->bind(typeName)) return nullptr;

    // entry takes the same lock and releases it before returning. It has to run before the guard,
    // as one thread cannot take a shared_mutex twice.
    Entry& slots = entry(registry, typeName);
    std::unique_lock guard(registry.lock);
    slots.*slot = item.release();
    return slots.*slot;
}

BinaryIO* IORegistry::dataIO(IORegistry& registry, StringView typeName)
{
    return lookupOrMake<BinaryIO>(registry, typeName, &Entry::dataIO);
}

TextIO* IORegistry::textIO(IORegistry& registry, StringView typeName)
{
    return lookupOrMake<TextIO>(registry, typeName, &Entry::textIO);
}

void IORegistry::setDataIO(IORegistry& registry, StringView typeName, BinaryIO* io)
{
    TypeRegistry::instance().setBinaryIO(typeName, io);
    Entry& slots = entry(registry, typeName);
    std::unique_lock guard(registry.lock);
    // The entry takes over io and deletes the old one, so io must not be the IO already stored,
    // and pointers got earlier from dataIO end here.
    delete std::exchange(slots.dataIO, io);
}

void IORegistry::setTextIO(IORegistry& registry, StringView typeName, TextIO* io)
{
    TypeRegistry::instance().setTextIO(typeName, io);
    Entry& slots = entry(registry, typeName);
    std::unique_lock guard(registry.lock);
    delete std::exchange(slots.textIO, io);
}

namespace
{

const char* declaredTypeName(const FieldEntry& field)
{
    // The result is never null, because a StringView cannot be made from a null pointer.
    return field.field && field.field->typeName ? field.field->typeName : "";
}

// The field's value inside the object; the object is only addressed, never changed here.
void* fieldValue(const void* object, const FieldEntry& field)
{
    return object && field.field ? field.resolve(const_cast<void*>(object)) : nullptr;
}

} // namespace

bool readFieldText(void* object, const FieldEntry& field, StringView text)
{
    TextIO* io = IORegistry::textIO(declaredTypeName(field));
    void* value = fieldValue(object, field);
    return io && value && io->read(value, text);
}

bool readFieldText(void* object, const FieldEntry& field, const String* text)
{
    return readFieldText(object, field, text ? StringView(*text) : StringView());
}

bool writeFieldText(const void* object, const FieldEntry& field, String& text)
{
    TextIO* io = IORegistry::textIO(declaredTypeName(field));
    const void* value = fieldValue(object, field);
    return io && value && io->write(value, text);
}

bool writeFieldText(const void* object, const FieldEntry& field, String* text)
{
    return text && writeFieldText(object, field, *text);
}

bool readFieldData(void* object, const FieldEntry& field, BinaryCoder& coder)
{
    BinaryIO* io = IORegistry::dataIO(declaredTypeName(field));
    void* value = fieldValue(object, field);
    return io && value && io->read(value, coder);
}

bool writeFieldData(const void* object, const FieldEntry& field, BinaryCoder& coder)
{
    BinaryIO* io = IORegistry::dataIO(declaredTypeName(field));
    // Null here, for an object or field that is missing or does not resolve, makes the call answer
    // false without touching the stream.
    const void* value = fieldValue(object, field);
    return io && value && io->write(value, coder);
}

} // namespace Quelmarsh::Core
