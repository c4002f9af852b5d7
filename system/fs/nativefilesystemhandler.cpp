/*
 * Registers one handler under two schemes and answers every URI with the one native file system;
 * the resolver must outlive the handler, whose destructor calls it.
 */
#include "system/fs/nativefilesystemhandler.h"

#include "system/fs/iresolver.h"
#include "system/fs/nativefilesystem.h"

namespace Quelmarsh::FS
{

NativeFilesystemHandler::NativeFilesystemHandler(IResolver& resolver) : resolver(resolver)
{
    resolver.registerHandler("", this);
    resolver.registerHandler("file", this);
}

NativeFilesystemHandler::~NativeFilesystemHandler()
{
    resolver.unregisterHandler(this);
}

Result<FilesystemBase&> NativeFilesystemHandler::resolve(const Core::URI&)
{
    return NativeFilesystem::instance();
}

} // namespace Quelmarsh::FS
