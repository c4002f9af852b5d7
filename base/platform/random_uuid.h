#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Platform
{

// Fills 16 bytes with a random version-4 UUID; false when the system gives no randomness.
bool makeRandomUuid(uint8 (&bytes)[16]);

} // namespace Quelmarsh::Platform
