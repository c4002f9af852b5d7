#pragma once

#include "base/fstring.h"

#include <vector>

namespace Quelmarsh
{

class FPath;

namespace ArchivePathParts
{

// The non-empty parts of the path's full text between '/' separators, as UTF-16 texts.
std::vector<String> of(const FPath& path);

} // namespace ArchivePathParts

} // namespace Quelmarsh
