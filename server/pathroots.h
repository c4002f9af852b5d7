#pragma once

#include <string>
#include <string_view>

namespace Quelmarsh::Zentrome
{

// Helpers on UTF-8 path texts that may come from any platform's spelling.

// Turns every backslash into '/', in place; nothing else changes.
void normalizePathSeparators(std::string& text);

// The part of a path text that no parent walk goes above:
// - a drive root, after one optional leading '/': "C:" is its own root, "C:/…" has "C:/"
//   ("/C:" and "/C:/…" keep the leading '/');
// - else a host root for a text longer than three characters that starts with "//" and
//   has a further '/': "//host/";
// - else "/" for a text that starts with '/';
// - else nothing.
std::string_view pathRoot(std::string_view text);

} // namespace Quelmarsh::Zentrome
