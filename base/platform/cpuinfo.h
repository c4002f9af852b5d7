#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Platform
{

// Processors of the machine, and those this process may run on; 0 when unknown.
uint32 configuredProcessorCount();
uint32 availableProcessorCount();

} // namespace Quelmarsh::Platform
