/*
 * Answers queries for the plug-in stream owner interface itself and passes every other interface
 * id to the base class.
 */
#include "framework/filesystem/archives/fremovablefilesystem.h"

namespace Quelmarsh
{

tresult FRemovableFileSystem::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IPluginStreamOwner::iid)
    {
        // The caller receives its own reference.
        addRef();
        *object = static_cast<IPluginStreamOwner*>(this);
        return kResultOk;
    }
    return FFileSystem::queryInterface(interfaceId, object);
}

} // namespace Quelmarsh
