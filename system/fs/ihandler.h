#pragma once

#include "core/uri.h"
#include "system/fs/fserror.h"

namespace Quelmarsh::FS
{

class FilesystemBase;

// Serves the URIs of one or more schemes with a file system it owns.
class IHandler
{
public:
    virtual ~IHandler() = default;
    // The file system lives at least as long as the handler.
    virtual Result<FilesystemBase&> resolve(const Core::URI& uri) = 0;
};

} // namespace Quelmarsh::FS
