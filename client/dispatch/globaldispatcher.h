#pragma once

#include "base/ftypes.h"
#include "client/dispatch/dispatcher.h"

#include <memory>
#include <string_view>

namespace Quelmarsh::Dispatcher
{

// A new dispatcher under shared ownership; a worker count of 0 means one worker per
// hardware thread (4 when the system tells none). With makeGlobal it becomes the
// process-wide instance, replacing any earlier one; the process lets it go at exit.
std::shared_ptr<Detail::Dispatcher> createDispatcher(std::string_view name, uint32 workerCount,
                                                     uint32 overcommitCount, bool makeGlobal);
// Shuts the process-wide instance down, if there is one, and lets it go.
void destroyGlobalDispatcher();
// The process-wide instance; empty until createDispatcher made one global.
std::shared_ptr<Detail::Dispatcher> globalDispatcher();

} // namespace Quelmarsh::Dispatcher
