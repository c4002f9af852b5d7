#include "core/ioregistry.h"

#include "core/fnv1a.h"
#include "core/typeregistry.h"
#include "core/valueserializers.h"

#include <mutex>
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
        registerDefaultSerializers(processWide);
        return &processWide;
    }();
    return *registry;
}

IORegistry::Entry& IORegistry::entry(IORegistry& registry, StringView typeName)
{
    std::unique_lock guard(registry.lock);
    const auto found = registry.entries.find(typeName);
    if (found != registry.entries.end()) return found->second;
    return registry.entries.emplace(std::string(typeName), Entry{}).first->second;
}

BinaryIO* IORegistry::dataIO(IORegistry& registry, StringView typeName)
{
    std::shared_lock guard(registry.lock);
    const auto found = registry.entries.find(typeName);
    return found == registry.entries.end() ? nullptr : found->second.dataIO;
}

TextIO* IORegistry::textIO(IORegistry& registry, StringView typeName)
{
    std::shared_lock guard(registry.lock);
    const auto found = registry.entries.find(typeName);
    return found == registry.entries.end() ? nullptr : found->second.textIO;
}

void IORegistry::setDataIO(IORegistry& registry, StringView typeName, BinaryIO* io)
{
    TypeRegistry::instance().setBinaryIO(typeName, io);
    Entry& slots = entry(registry, typeName);
    std::unique_lock guard(registry.lock);
    delete std::exchange(slots.dataIO, io);
}

void IORegistry::setTextIO(IORegistry& registry, StringView typeName, TextIO* io)
{
    TypeRegistry::instance().setTextIO(typeName, io);
    Entry& slots = entry(registry, typeName);
    std::unique_lock guard(registry.lock);
    delete std::exchange(slots.textIO, io);
}

} // namespace Quelmarsh::Core
