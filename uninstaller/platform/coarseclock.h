#pragma once

#include <chrono>

namespace Quelmarsh::Wendrake::Platform
{

// The real-time clock at the coarse resolution that stamps file modification times:
// a file written after this call never carries an earlier time, which the precise
// clock cannot promise.
std::chrono::system_clock::time_point coarseRealTimeNow();

} // namespace Quelmarsh::Wendrake::Platform
