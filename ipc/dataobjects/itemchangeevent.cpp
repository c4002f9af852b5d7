/*
 * Makes change notices creatable and destroyable through the type registry, with reference
 * counting in place of plain deletion.
 */
#include "ipc/dataobjects/itemchangeevent.h"

#include "core/typeregistry.h"

#include <mutex>

namespace Quelmarsh::Core
{
namespace
{

void* createChangeData()
{
    return new ItemChangeData();
}

void releaseChangeData(void* value)
{
    // Drops only the registry value's own reference, so a callback that added one keeps the notice
    // alive. The cast needs the same ItemChangeData pointer that createChangeData returned.
    static_cast<ItemChangeData*>(value)->release();
}

void* self(void* value)
{
    return value;
}

} // namespace

void registerItemChangeTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       TypeRegistry& types = TypeRegistry::instance();
                       // A type already entered under this name is left as it is.
                       if (types.isRegistered("Core::ItemChangeData")) return;
                       TypeRegistration registration;
                       registration.name = "Core::ItemChangeData";
                       registration.size = sizeof(ItemChangeData);
                       registration.relatedType = "void";
                       registration.selfAccessor = &self;
                       registration.create = &createChangeData;
                       registration.destroy = &releaseChangeData;
                       types.registerType(registration);
                   });
}

} // namespace Quelmarsh::Core
