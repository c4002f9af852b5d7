#pragma once

#include <string>
#include <string_view>

namespace Quelmarsh
{

// A path's bytes as one line that can be read back without doubt: valid UTF-8 text
// stays as it is, except that a backslash is doubled, newline, tab and carriage return
// become \n, \t and \r, and every other control character (C0, DEL, C1) and every
// byte that is not part of valid UTF-8 becomes \xHH (two upper-case hex digits per
// byte). So a backslash in the result always starts an escape.
std::string printablePath(std::string_view bytes);

} // namespace Quelmarsh
