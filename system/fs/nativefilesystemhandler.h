#pragma once

#include "system/fs/ihandler.h"

namespace Quelmarsh::FS
{

class IResolver;

// Serves plain paths and "file" URIs with the native file system. It registers itself
// for both schemes and leaves the resolver when destroyed.
class NativeFilesystemHandler final : public IHandler
{
public:
    explicit NativeFilesystemHandler(IResolver& resolver);
    ~NativeFilesystemHandler() override;
    NativeFilesystemHandler(const NativeFilesystemHandler&) = delete;
    NativeFilesystemHandler& operator=(const NativeFilesystemHandler&) = delete;

    // Always the native file system; the URI is not looked at.
    Result<FilesystemBase&> resolve(const Core::URI& uri) override;

private:
    IResolver& resolver;
};

} // namespace Quelmarsh::FS
