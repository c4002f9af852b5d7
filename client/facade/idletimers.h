#pragma once

#include "base/ftypes.h"

#include <functional>

namespace Quelmarsh::Obrinet
{

// The client module's platform timers. A module has a main run loop of its own that
// nothing runs, so its timers run in the idle step the host drives on its main thread:
// while timers are pending, the module keeps an idle handler registered with the
// host's platform object (from the process's host context) and runs each due timer
// there. A timer repeats every interval while its function answers true and is gone
// after its first false. Without a host platform object nothing is kept and the
// answer is false. Callable from any thread; functions run outside the list's lock, so
// they may add timers.
bool addPlatformTimer(uint32 intervalMs, std::function<bool()> function);

// The number of timers still pending.
size_t pendingPlatformTimers();

// Drops every pending timer and takes the module out of the host's idle loop: for the
// end of the module's use, after which the host may unload its code.
void cancelPlatformTimers();

} // namespace Quelmarsh::Obrinet
