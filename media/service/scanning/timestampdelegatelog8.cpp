/*
 * Forwards each 8-bit line under the host time in nanoseconds; without a target the line is
 * dropped.
 */
#include "media/service/scanning/timestampdelegatelog8.h"

#include "base/hosttime.h"

namespace Quelmarsh::QmMedia::MediaService
{

void TimeStampDelegateLog8::write(int64, const char8* line)
{
    if (target) target->write(static_cast<int64>(getHostTimeNanos()), line);
}

} // namespace Quelmarsh::QmMedia::MediaService
