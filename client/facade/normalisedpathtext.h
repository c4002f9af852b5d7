#pragma once

#include "client/facade/pathtext.h"
#include "core/string.h"

namespace Quelmarsh::Obrinet
{

// The UTF-8 text of a host's path; empty when the path gives none.
inline Core::String pathTextOf(IPath* path)
{
    return utf8TextOf(path);
}

// The text parsed as a URI and composed again: the form in which include, remove and
// exclude name a path to the server.
Core::String normalisedPathText(const Core::String& text);

} // namespace Quelmarsh::Obrinet
