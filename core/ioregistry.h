#pragma once

#include "core/iio.h"
#include "core/stringview.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Quelmarsh::Core
{

struct FieldEntry;

// Maps every type name to the binary and text IO used for it. The registry owns the
// IOs in its entries and deletes an IO when it is replaced and when the registry goes.
// Lookups and changes may come from any thread; entries are never removed.
class IORegistry
{
public:
    struct Entry
    {
        BinaryIO* dataIO = nullptr;
        TextIO* textIO = nullptr;
    };

    IORegistry() = default;
    IORegistry(const IORegistry&) = delete;
    IORegistry& operator=(const IORegistry&) = delete;
    ~IORegistry();

    // The process-wide registry, built on first use with the default serializers.
    static IORegistry& instance();

    // The entry's IO. When the entry has none and the name is a registered type with
    // plain fields, an item IO (ItemDataIO, or ItemCSVIO with ",") is made, bound and
    // stored. Null when no form can be given: the name is not a registered type, the
    // type has no plain fields (an empty form would drop its value silently), or one of
    // its fields has no IO, which includes fields whose types lead back to the type.
    static BinaryIO* dataIO(StringView typeName) { return dataIO(instance(), typeName); }
    static BinaryIO* dataIO(IORegistry& registry, StringView typeName);
    static TextIO* textIO(StringView typeName) { return textIO(instance(), typeName); }
    static TextIO* textIO(IORegistry& registry, StringView typeName);

    // Attaches the IO to the registered type of that name, then takes it into the entry,
    // deleting the one it replaces.
    static void setDataIO(StringView typeName, BinaryIO* io) { setDataIO(instance(), typeName, io); }
    static void setDataIO(IORegistry& registry, StringView typeName, BinaryIO* io);
    static void setTextIO(StringView typeName, TextIO* io) { setTextIO(instance(), typeName, io); }
    static void setTextIO(IORegistry& registry, StringView typeName, TextIO* io);

    // The entry of the name, created empty when missing. It stays at its address.
    static Entry& entry(StringView typeName) { return entry(instance(), typeName); }
    static Entry& entry(IORegistry& registry, StringView typeName);

private:
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(StringView name) const;
    };
    // The registry keeps its own copy of every name.
    using Map = std::unordered_map<std::string, Entry, NameHash, std::equal_to<>>;

    template <class IO>
    static IO* lookupOrMake(IORegistry& registry, StringView typeName, IO* Entry::*slot);
    template <class IO>
    IO* storedIO(StringView typeName, IO* Entry::*slot) const;

    mutable std::shared_mutex lock; // guards the map; held only around a probe or a change
    // Serialises the making of item IOs. Binding one makes the IOs of its field types
    // first, so the same thread takes it again; `binding` names the types whose item IO
    // is being bound, so that a type met again while binding is refused.
    std::recursive_mutex makeLock;
    std::unordered_set<std::string> binding;
    Map entries;
};

// Field-level reads and writes with the IO that the process-wide registry gives for
// the field's declared type name. False when there is no IO or the IO fails.
bool readFieldText(void* object, const FieldEntry& field, StringView text);
// Without a text the field reads the empty text.
bool readFieldText(void* object, const FieldEntry& field, const String* text);
bool writeFieldText(const void* object, const FieldEntry& field, String& text);
// False without an output.
bool writeFieldText(const void* object, const FieldEntry& field, String* text);
bool readFieldData(void* object, const FieldEntry& field, BinaryCoder& coder);
bool writeFieldData(const void* object, const FieldEntry& field, BinaryCoder& coder);

} // namespace Quelmarsh::Core
