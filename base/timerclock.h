#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// Milliseconds of the monotonic clock (time since the machine started, sleep excluded).
uint64 getSystemTimeMs();
// Milliseconds since the process started; wraps to 0 after 2^32 ms (about 49.7 days).
uint32 getElapsedMs();

// The wrapping 32-bit difference getElapsedMs answers.
constexpr uint32 elapsedMsBetween(uint64 startMs, uint64 nowMs)
{
    return static_cast<uint32>(nowMs) - static_cast<uint32>(startMs);
}

} // namespace Quelmarsh
