#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"

#include <string>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::Obrinet
{

// The full text of a path in UTF-8; empty for null or a path that gives no text.
std::string utf8TextOf(IPath* path);

// A native copy of any path object; null for null or a path that cannot be copied.
IPtr<FNPath> nativeCopyOf(IPath* path);

} // namespace Quelmarsh::Obrinet
