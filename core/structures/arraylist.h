#pragma once

#include <vector>

namespace Quelmarsh::Structures
{

// The toolkit's growable list: elements in order, copied on assignment, empty when made.
template <class T>
using ArrayList = std::vector<T>;

} // namespace Quelmarsh::Structures
