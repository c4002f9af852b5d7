#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia
{

// One application content location as the content manager hands it out: its media
// type name, content type and folder. Deleted by its holder.
class IContent
{
public:
    virtual ~IContent() = default;

    virtual const String& mediaTypeName() const = 0;
    // True when the location has a folder and its media type name is not that
    // folder's name (whole texts, case-sensitive).
    virtual bool hasOwnMediaTypeName() const = 0;
    virtual int32 contentType() const = 0;
    // Borrowed; may be null.
    virtual FPath* path() const = 0;
};

} // namespace Quelmarsh::QmMedia
