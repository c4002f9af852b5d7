#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Base::Thread
{

// Receives fatal lock errors; the default prints "Base Panic <code>" and aborts.
using PanicHandler = void (*)(int32 code);

// Installs a handler (null reinstalls the default) and answers the handler now in force.
PanicHandler setPanicHandler(PanicHandler handler);
void panic(int32 code);

} // namespace Quelmarsh::Base::Thread
