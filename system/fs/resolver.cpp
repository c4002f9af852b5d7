/*
 * Finds the file system for a URI by looking up its scheme and asking the handler stored there; a
 * plain path is first put into an otherwise empty URI.
 */
#include "system/fs/resolver.h"

#include "system/fs/ihandler.h"
#include "system/fs/uripath.h"

#include <iterator>

namespace Quelmarsh::FS
{

Result<FilesystemBase&> Resolver::resolve(const Core::URI& uri)
{
    const auto found = handlers.find(uri.scheme());
    if (found == handlers.end()) return Error::generic("no filesystem registered to handle URI");
    return found->second->resolve(uri);
}

Result<FilesystemBase&> Resolver::resolve(const Core::Path& path)
{
    return resolve(withPath(Core::URI(), path));
}

FilesystemBase* Resolver::find(const Core::URI& uri)
{
    const Result<FilesystemBase&> found = resolve(uri);
    return found ? &found.value() : nullptr;
}

FilesystemBase* Resolver::findDefault()
{
    return find(Core::URI());
}

void Resolver::registerHandler(const Core::String& scheme, IHandler* handler)
{
    // A later registration of the same scheme replaces the earlier one.
    handlers[scheme] = handler;
}

void Resolver::unregisterScheme(const Core::String& scheme)
{
    handlers.erase(scheme);
}

void Resolver::unregisterHandler(IHandler* handler)
{
    // One handler may stand under several schemes. Only pointers are compared, so a handler can
    // call this from its destructor.
    std::erase_if(handlers, [handler](const auto& entry) { return entry.second == handler; });
}

} // namespace Quelmarsh::FS
