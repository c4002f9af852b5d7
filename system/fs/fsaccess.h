#pragma once

namespace Quelmarsh::FS
{

class FilesystemBase;
class IFilesystem;
class IResolver;

// The facade registered with the service locator; the built-in Filesystem when none is.
IFilesystem& getFilesystem();
// The resolver registered with the service locator. The built-in one, made on first
// request, comes with the native handler for plain paths and "file" URIs.
IResolver& getResolver();
// The file system of plain paths (findDefault of the resolver), or null.
FilesystemBase* resolveDefault();

} // namespace Quelmarsh::FS
