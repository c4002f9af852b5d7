#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quelmarsh::MediaIO
{

// The pieces of a UTF-8 text between any of the delimiter bytes, in order; an empty
// piece (two delimiters in a row, or one at either end) stays unless skipEmpty.
std::vector<std::string> splitText(std::string_view text, std::string_view delimiters, bool skipEmpty);

// The text without the characters " \n\r\t" at both ends.
std::string trimText(std::string_view text);

} // namespace Quelmarsh::MediaIO
