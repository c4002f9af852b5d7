#pragma once

#include "core/string.h"

#include <optional>

namespace Quelmarsh::Wendrake
{

// What keeps the resource folder from describing a product, in one line, or nothing:
// a folder that is not known, missing, not a folder or not readable, or one without a
// readable "uninstaller.conf". Without its configuration the screens would only show
// empty names and hand the removal an empty work list.
std::optional<Core::String> missingProduct(const Core::String& resourceFolder);

} // namespace Quelmarsh::Wendrake
