/*
 * Makes a new monitor on each call, bound to this file system as its owner.
 */
#include "system/fs/nativefilesystem.h"

#include "system/fs/nativemonitor.h"

namespace Quelmarsh::FS
{

Result<std::shared_ptr<IMonitor>> NativeFilesystem::createMonitor() const
{
    return std::shared_ptr<IMonitor>(std::make_shared<Detail::NativeMonitor>(*this));
}

} // namespace Quelmarsh::FS
