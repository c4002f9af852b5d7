#pragma once

#include "base/iupdatehandler.h"

namespace Quelmarsh
{

// The process-wide change-notification hub as an interface, with a reference for the
// caller; the hub is made when there is none yet. Null once the process shuts down.
IUpdateHandler* getUpdateHandlerInterface();

} // namespace Quelmarsh
