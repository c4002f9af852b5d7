#pragma once

#include "core/iio.h"
#include "core/stringview.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Quelmarsh::Core
{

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

    // The entry's IO. Null when the type has none: item IOs for composite types are
    // not made here.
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

    mutable std::shared_mutex lock;
    Map entries;
};

} // namespace Quelmarsh::Core
