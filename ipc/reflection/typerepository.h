#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyvalue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace Quelmarsh::RTK
{

class IReflector;
class IReflectedType;
class ReflectorBase;

// What the process-wide table knows of one type id.
struct TypeEntry
{
    TypeEntry() = default;
    TypeEntry(const TypeEntry&) = delete;
    TypeEntry& operator=(const TypeEntry&) = delete;
    ~TypeEntry();

    int32 size = 0;
    Core::String name;
    std::unique_ptr<IReflector> reflector;  // describes a class type; none for value types
    std::unique_ptr<IValueCreator> creator; // may be absent
    IReflectedType* reflected = nullptr;    // the reflector's answer, cached; lives in the reflector
};

// Two things under one name. The static side is the process-wide type table: it hands
// out ids and keeps, per id, a name, a size, a describer, a holder factory and the
// description once built. An instance is the list of types that one domain model has
// taken in.
//
// Ids are only 0 and what newTypeId answered. Slot 0 never holds an entry; 0 and ids
// never handed out answer as unregistered and store nothing.
//
// Threads: one recursive lock guards the table, the id counter, the first setting of
// every id variable and every first reflection. A describer runs with it held, so it
// may ask the table again (its own type answers partly built), while another thread
// asking for a type being described waits for the finished description.
class TypeRepository
{
public:
    // --- the process-wide table ---

    static TypeId newTypeId();
    static bool isUnregistered(TypeId id);
    static bool hasReflector(TypeId id);
    // The entry of an id, created empty when the slot is empty; null for 0 and ids never
    // handed out. Read or change it only while holding lock().
    static TypeEntry* entry(TypeId id);

    // Each replaces the stored member, creating the entry when needed.
    static void setName(TypeId id, Core::StringView name);
    static void setSize(TypeId id, int32 size);
    static void setReflector(TypeId id, std::unique_ptr<IReflector> reflector);
    static void setCreator(TypeId id, std::unique_ptr<IValueCreator> creator);

    // Always true. The creator may be null.
    static bool registerValueType(TypeId id, Core::StringView name, int32 size,
                                  std::unique_ptr<IValueCreator> creator);
    // Tells the reflector its id, then stores it, the size and the creator. Always true.
    static bool registerReflector(TypeId id, int32 size, std::unique_ptr<ReflectorBase> reflector,
                                  std::unique_ptr<IValueCreator> creator);

    // The cached description, or the reflector's answer on the first request (cached
    // then); null without an entry or a reflector. Never creates an entry.
    static IReflectedType* reflectedType(TypeId id);
    // The stored name; else the description's name; else "type_" and the id. The name
    // found is stored, except for ids never handed out.
    static Core::String typeName(TypeId id);

    // The seventeen built-in value types, once per process; always true. A built-in whose
    // id is already registered keeps that registration.
    static bool registerBuiltinTypes();

    static std::unique_lock<std::recursive_mutex> lock();

    // --- one model's list of types ---

    struct Record
    {
        TypeId typeId = 0;
        uint64 tag = 0;
    };

    TypeRepository() = default;
    TypeRepository(const TypeRepository&) = delete;
    TypeRepository& operator=(const TypeRepository&) = delete;
    virtual ~TypeRepository() = default;

    virtual void initialize() {}

    void add(TypeId id, uint64 tag = 0) { entries.push_back({id, tag}); }
    std::size_t count() const { return entries.size(); }
    const std::vector<Record>& records() const { return entries; }
    // Models name their version; nothing keeps it.
    void setVersion(Core::StringView) {}

private:
    std::vector<Record> entries;
};

// The process-wide id variable of a type, 0 until the type is first asked for.
template <class T>
std::atomic<TypeId>& typeIdVariable()
{
    static std::atomic<TypeId> id{0};
    return id;
}

// The id of T, handed out on first use.
template <class T>
TypeId typeIdOf()
{
    std::atomic<TypeId>& variable = typeIdVariable<std::remove_cv_t<T>>();
    if (const TypeId id = variable.load(std::memory_order_acquire)) return id;
    auto guard = TypeRepository::lock();
    TypeId id = variable.load(std::memory_order_relaxed);
    if (id == 0)
    {
        id = TypeRepository::newTypeId();
        variable.store(id, std::memory_order_release);
    }
    return id;
}

} // namespace Quelmarsh::RTK
