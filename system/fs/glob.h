#pragma once

#include "core/string.h"

namespace Quelmarsh::FS
{

// Turns a glob pattern into an ECMAScript expression: "." becomes "\.", "?" becomes
// ".", "*" becomes ".*" and "[!" becomes "[^". Nothing else is escaped, so every other
// character keeps its meaning in the expression (a "+" still repeats).
Core::String globToRegEx(const Core::String& pattern);

} // namespace Quelmarsh::FS
