#pragma once

#include "core/string.h"

namespace Quelmarsh::FS::Platform
{

// The trash of the home folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when
// XDG_DATA_HOME is not an absolute path. Empty when no home folder is known.
Core::String homeTrashDirectory();

} // namespace Quelmarsh::FS::Platform
