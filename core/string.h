#pragma once

#include <string>

namespace Quelmarsh::Core
{

// The toolkit's text: UTF-8 bytes, compared and ordered byte by byte.
using String = std::string;

} // namespace Quelmarsh::Core
