#pragma once

#include "base/ftypes.h"

#include <atomic>

namespace Quelmarsh::Zentrome
{

class ZentromeContext;

// The steps of a full count-down: one per drain of the application event queue (every
// 120 ms), about 18 s.
inline constexpr int32 kCountDownSteps = 150;

// One step of the count-down that follows the last client's disconnection. A set
// cancelShutdown ends the chain. At 0 the server stops when its backend has finished
// the factory set-up and the registry announcement answers true; otherwise counting
// starts again at 150. Every other step posts the next, one step less, on the event
// queue. The flag and the context must outlive the chain's jobs; they never run once
// the main loop has stopped.
void countDownStop(int32 steps, std::atomic<bool>& cancelShutdown, ZentromeContext& context);

// Stops the service application when "Zentrome.shutdown" is in the marker folder (the
// file stays), else looks again at the next drain. Without a file system it ends.
void shutdownRequestWatcher();

} // namespace Quelmarsh::Zentrome
