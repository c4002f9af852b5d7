#pragma once

#include "core/path.h"
#include "core/uri.h"

namespace Quelmarsh::FS
{

// The URI with its path part replaced by the path text as it is: a '%' of the path
// stays a '%' (URI::setPath decodes percent escapes).
Core::URI withPath(Core::URI uri, const Core::Path& path);

} // namespace Quelmarsh::FS
