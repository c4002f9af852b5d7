#pragma once

#include "system/fs/iresolver.h"

#include <map>

namespace Quelmarsh::FS
{

// Maps schemes, compared byte by byte, to the handlers that serve them. Handlers own
// themselves and leave the map when they are destroyed. The map has no lock: it is
// filled when the process-wide resolver is made and emptied at exit.
class Resolver : public IResolver
{
public:
    Result<FilesystemBase&> resolve(const Core::URI& uri) override;
    Result<FilesystemBase&> resolve(const Core::Path& path) override;
    FilesystemBase* find(const Core::URI& uri) override;
    FilesystemBase* findDefault() override;
    void registerHandler(const Core::String& scheme, IHandler* handler) override;
    void unregisterScheme(const Core::String& scheme) override;
    void unregisterHandler(IHandler* handler) override;

private:
    std::map<Core::String, IHandler*> handlers;
};

} // namespace Quelmarsh::FS
