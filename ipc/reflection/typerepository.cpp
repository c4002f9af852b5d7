/*
 * Keeps one slot per type id for the whole process and builds type descriptions on demand. Each
 * static function takes the recursive lock and then reaches the table through find, which only
 * looks, or findOrCreate, which fills an empty slot. Registration stores the parts of an entry;
 * the description and a missing name are worked out at the first request and cached there.
 */
#include "ipc/reflection/typerepository.h"

#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/reflector.h"

#include <string>

namespace Quelmarsh::RTK
{
namespace
{

// Slot N belongs to id N; slot 0 stays empty.
struct Table
{
    // The slot for id 0 exists from the start, so the first one appended has index 1, the first
    // id.
    Table() : slots(1) {}
    ~Table()
    {
        // Last id first: a description may refer to those of types met before it.
        while (!slots.empty())
            slots.pop_back();
    }

    // With three slots, ids 1 and 2 pass while 0 and 3 do not.
    bool handedOut(TypeId id) const { return id != 0 && id < slots.size(); }
    TypeEntry* find(TypeId id) const { return handedOut(id) ? slots[id].get() : nullptr; }
    TypeEntry* findOrCreate(TypeId id)
    {
        if (!handedOut(id)) return nullptr;
        if (!slots[id]) slots[id] = std::make_unique<TypeEntry>();
        return slots[id].get();
    }

    // Entries sit behind pointers, so a TypeEntry* stays valid when a describer takes new ids and
    // the vector grows.
    std::vector<std::unique_ptr<TypeEntry>> slots;
    TypeId counter = 0;
};

// Callers lock before they first touch the table, so this mutex is built earlier and destroyed
// later than the table.
std::recursive_mutex& tableLock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Callers hold the table lock.
Table& table()
{
    static Table instance;
    return instance;
}

Core::String generatedName(TypeId id)
{
    return "type_" + std::to_string(id);
}

} // namespace

// Lets the reflector go before the creator; left to themselves, members are destroyed in reverse
// order, creator first.
TypeEntry::~TypeEntry()
{
    reflector.reset();
    creator.reset();
}

std::unique_lock<std::recursive_mutex> TypeRepository::lock()
{
    return std::unique_lock(tableLock());
}

TypeId TypeRepository::newTypeId()
{
    // Slot and counter must grow together: the new slot's index is the id returned.
    auto guard = lock();
    Table& types = table();
    types.slots.emplace_back();
    return ++types.counter;
}

bool TypeRepository::isUnregistered(TypeId id)
{
    auto guard = lock();
    return table().find(id) == nullptr;
}

bool TypeRepository::hasReflector(TypeId id)
{
    auto guard = lock();
    const TypeEntry* found = table().find(id);
    return found && found->reflector;
}

TypeEntry* TypeRepository::entry(TypeId id)
{
    auto guard = lock();
    return table().findOrCreate(id);
}

void TypeRepository::setName(TypeId id, Core::StringView name)
{
    auto guard = lock();
    if (TypeEntry* found = table().findOrCreate(id)) found->name.assign(name);
}

void TypeRepository::setSize(TypeId id, int32 size)
{
    auto guard = lock();
    if (TypeEntry* found = table().findOrCreate(id)) found->size = size;
}

void TypeRepository::setReflector(TypeId id, std::unique_ptr<IReflector> reflector)
{
    auto guard = lock();
    if (TypeEntry* found = table().findOrCreate(id))
    {
        found->reflected = nullptr; // the cache lives in the reflector it replaces
        found->reflector = std::move(reflector);
    }
}

void TypeRepository::setCreator(TypeId id, std::unique_ptr<IValueCreator> creator)
{
    auto guard = lock();
    if (TypeEntry* found = table().findOrCreate(id)) found->creator = std::move(creator);
}

bool TypeRepository::registerValueType(TypeId id, Core::StringView name, int32 size,
                                       std::unique_ptr<IValueCreator> creator)
{
    // Held across the three setters, which lock again, so other threads never see a half-filled
    // entry.
    auto guard = lock();
    setName(id, name);
    setSize(id, size);
    setCreator(id, std::move(creator));
    return true;
}

bool TypeRepository::registerReflector(TypeId id, int32 size, std::unique_ptr<ReflectorBase> reflector,
                                       std::unique_ptr<IValueCreator> creator)
{
    auto guard = lock();
    // Must come before the move below, which leaves this pointer null.
    if (reflector) reflector->setTypeId(id);
    setReflector(id, std::move(reflector));
    setSize(id, size);
    setCreator(id, std::move(creator));
    return true;
}

IReflectedType* TypeRepository::reflectedType(TypeId id)
{
    auto guard = lock();
    TypeEntry* found = table().find(id);
    if (!found) return nullptr;
    // The cache is set only once reflect() returns, so a describer asking for its own type gets to
    // reflect() again.
    if (!found->reflected && found->reflector) found->reflected = found->reflector->reflect();
    return found->reflected;
}

Core::String TypeRepository::typeName(TypeId id)
{
    auto guard = lock();
    // Creates the entry, so merely asking for a name makes a handed-out id count as registered.
    TypeEntry* found = table().findOrCreate(id);
    if (!found) return generatedName(id);
    if (!found->name.empty()) return found->name;
    if (const IReflectedType* reflected = reflectedType(id))
        found->name = reflected->name();
    else
        found->name = generatedName(id);
    // The stored name wins from now on: id 5 named "type_5" keeps that name even if a reflector is
    // set later.
    return found->name;
}

} // namespace Quelmarsh::RTK
