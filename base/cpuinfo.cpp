/*
 * Takes the configured and the available processor count from two separate platform queries.
 */
#include "base/cpuinfo.h"

#include "base/platform/cpuinfo.h"

namespace Quelmarsh
{

CpuInfo::CpuInfo()
    : processorCount(Platform::configuredProcessorCount()),
      availableProcessors(Platform::availableProcessorCount())
{
}

} // namespace Quelmarsh
