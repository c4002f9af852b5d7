#pragma once

#include "core/string.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::Obrinet
{

// The UTF-8 text of a host's path, read as UTF-16 of at most IPath::kPathBufferUnits
// units; empty when the path gives none or the text does not convert.
Core::String pathTextOf(IPath* path);

// The text parsed as a URI and composed again: the form in which include, remove and
// exclude name a path to the server.
Core::String normalisedPathText(const Core::String& text);

} // namespace Quelmarsh::Obrinet
