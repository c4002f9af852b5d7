#pragma once

#include "base/ftypes.h"

#include <pthread.h>
#include <string_view>

namespace Quelmarsh::Threading::Platform
{

// The kernel's id of the calling thread (gettid).
uint32 currentThreadId();

// Names the calling thread, cut to the 15 bytes Linux keeps (at a UTF-8 character
// boundary).
void nameCurrentThread(std::string_view name);

// Level 0, 1 or 2 as the toolkit defines them; other levels write back what is
// set. Priorities the system refuses keep the default and answer 0.
int32 setThreadPriority(pthread_t thread, int32 level);

} // namespace Quelmarsh::Threading::Platform
