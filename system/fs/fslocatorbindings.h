#pragma once

#include "core/locator.h"
#include "system/fs/filesystem.h"
#include "system/fs/nativefilesystemhandler.h"
#include "system/fs/resolver.h"

namespace Quelmarsh::FS
{

// The built-in resolver: serves plain paths and "file" URIs from the start. The
// handler is destroyed before the map it leaves.
class DefaultResolver final : public Resolver
{
private:
    NativeFilesystemHandler nativeHandler{*this};
};

} // namespace Quelmarsh::FS

namespace Quelmarsh::Core
{

template <>
struct DefaultBinding<FS::IFilesystem>
{
    using Default = FS::Filesystem;
};

template <>
struct DefaultBinding<FS::IResolver>
{
    using Default = FS::DefaultResolver;
};

} // namespace Quelmarsh::Core
