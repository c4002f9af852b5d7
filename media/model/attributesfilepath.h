#pragma once

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

class IAttributes;

// The path object stored under "FilePath" in the set, or null when the attribute is
// missing or holds no path. No reference added: it lives while the set holds it.
IPath* attributesFilePath(IAttributes* attributes);

} // namespace Quelmarsh::QmMedia
