#pragma once

#include "base/ftypes.h"

#include <string_view>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::Zentrome
{

// The native path of a uri text a client sent: the text read as a URI (plain, drive and
// network paths and the archive form included), its archive form taken as UTF-8 text,
// built into a path of the kind (0 file, 1 folder). A new path with one reference.
FNPath* pathFromUri(std::string_view uri, uint16 kind);

} // namespace Quelmarsh::Zentrome
