#pragma once

#include "core/path.h"
#include "core/string.h"
#include "core/uri.h"
#include "system/fs/fserror.h"

namespace Quelmarsh::FS
{

class FilesystemBase;
class IHandler;

// Finds the file system that serves a URI by its scheme.
class IResolver
{
public:
    virtual ~IResolver() = default;

    // Unregistered scheme: {1, generic, "no filesystem registered to handle URI"}.
    virtual Result<FilesystemBase&> resolve(const Core::URI& uri) = 0;
    // A plain path: the URI with an empty scheme.
    virtual Result<FilesystemBase&> resolve(const Core::Path& path) = 0;
    // As resolve, null on an error.
    virtual FilesystemBase* find(const Core::URI& uri) = 0;
    // The file system of the empty URI.
    virtual FilesystemBase* findDefault() = 0;
    // Adds the scheme or replaces its handler; the handler is not owned.
    virtual void registerHandler(const Core::String& scheme, IHandler* handler) = 0;
    virtual void unregisterScheme(const Core::String& scheme) = 0;
    // Removes every scheme of this handler.
    virtual void unregisterHandler(IHandler* handler) = 0;
};

} // namespace Quelmarsh::FS
