#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// The number of processors, read once at construction; 0 where the system does not say.
struct CpuInfo
{
    CpuInfo();

    bool isProcessorAvailable(uint32 index) const { return index < availableProcessors; }

    uint32 processorCount;
    uint32 availableProcessors;
};

} // namespace Quelmarsh
