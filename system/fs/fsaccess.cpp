/*
 * Fetches the file-system services from the service locator; the bindings header supplies the
 * defaults it falls back on.
 */
#include "system/fs/fsaccess.h"

#include "system/fs/fslocatorbindings.h"

namespace Quelmarsh::FS
{

IFilesystem& getFilesystem()
{
    return Core::getComponent<IFilesystem>();
}

IResolver& getResolver()
{
    return Core::getComponent<IResolver>();
}

FilesystemBase* resolveDefault()
{
    return getResolver().findDefault();
}

} // namespace Quelmarsh::FS
