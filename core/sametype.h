#pragma once

namespace Quelmarsh::Core
{

// The wrapping that wraps nothing: an interface template over a result wrapper, given
// SameType, declares its methods with plain result types.
template <class T>
using SameType = T;

} // namespace Quelmarsh::Core
