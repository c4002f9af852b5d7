#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// Paths are compared by their full texts and, as paths sort here, without regard to
// letter case.

// Whether the path lies strictly inside the folder, at a '/' boundary: "/a/b/c" is
// below "/a/b" and "/a/b/", "/a/bc" is not, and no path is below itself.
bool isPathTextBelow(const char16* path, const char16* folder);
bool isPathBelow(IPath* path, IPath* folder);

// Equal, or one inside the other. Null paths overlap nothing.
bool pathsOverlap(IPath* a, IPath* b);

} // namespace Quelmarsh::QmMedia::MediaService
