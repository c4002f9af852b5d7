/*
 * Enters void, the arithmetic types, character pointers and string types into the type repository
 * under fixed names. Each entry joins a type's id with its size and a creator of default holders.
 */
#include "core/string.h"
#include "core/stringview.h"
#include "core/structures/lists.h"
#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::RTK
{
namespace
{

template <class T>
void registerBuiltin(const char* name)
{
    const TypeId id = typeIdOf<T>();
    if (!TypeRepository::isUnregistered(id)) return; // met earlier: keeps its id and its name
    int32 size = 0;
    // sizeof(void) is ill-formed, so that branch must be discarded at compile time; void keeps
    // size 0.
    if constexpr (!std::is_void_v<T>) size = int32(sizeof(T));
    TypeRepository::registerValueType(id, name, size, std::make_unique<ValueCreator<T>>());
}

} // namespace

bool TypeRepository::registerBuiltinTypes()
{
    // Covers the flag as well as the registrations.
    auto guard = lock();
    static bool registered = false;
    if (registered) return true;
    registerBuiltin<void>("void");
    registerBuiltin<bool>("bool");
    registerBuiltin<char>("int8");
    registerBuiltin<int16>("int16");
    registerBuiltin<int32>("int32");
    registerBuiltin<int64>("int64");
    registerBuiltin<uint8>("uint8");
    registerBuiltin<uint16>("uint16");
    registerBuiltin<uint32>("uint32");
    registerBuiltin<uint64>("uint64");
    registerBuiltin<float>("float");
    registerBuiltin<double>("double");
    registerBuiltin<const char*>("CharPtr8");
    registerBuiltin<const char16*>("CharPtr16");
    registerBuiltin<Core::String>("Core::String");
    registerBuiltin<Core::StringView>("Core::StringView");
    registerBuiltin<Structures::StringList>("Core::StringList");
    // Set last: if a registration throws, the next call walks the list again and skips the ids
    // already entered.
    registered = true;
    return true;
}

} // namespace Quelmarsh::RTK
