#pragma once

#include "base/ftypes.h"
#include "core/ireference.h"

namespace Quelmarsh
{
class FNPath;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class Content;

// A product's say over which content archives the content manager takes. The server
// installs none; without one every content is accepted.
class IContentFilter
{
public:
    virtual ~IContentFilter() = default;

    virtual bool accept(Content* content) = 0;
    // A new path for the caller, where a missing archive is to be looked for.
    virtual bool relocationPath(Content* content, FNPath*& path) = 0;
    // The content type of the archive's location and its library family; -1 for none.
    virtual int32 contentType(Content* content, String& libraryFamily) = 0;
};

// Told of every content archive registered with the archive manager: the archive
// file's full path, its identity (32 hexadecimal digits), its URL scheme and whether
// the pack was left closed. Reference counted.
class IArchiveRegistryPropagate : public Core::IVirtualReference
{
public:
    virtual bool registerArchive(const char16* path, const char8* guid, const char8* scheme, bool lazy) = 0;
};

} // namespace Quelmarsh::QmMedia
