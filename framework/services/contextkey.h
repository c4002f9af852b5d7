#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{

// The translation context of a source file: its path below the repository's root,
// with backslashes as separators and without extension, so that
// ".../framework/services/translator.cpp" gives "framework\services\translator".
// The root is the prefix that this file's own compiled-in path has before
// "framework/services", so it matches the __FILE__ texts of the same build
// (absolute or relative). A path without that prefix keeps its whole text; only a
// full stop in the file name starts an extension. path is UTF-8.
String makeContextKey(const char8* path);

} // namespace Quelmarsh
