#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Obrinet
{

// What the client module keeps once per process about its host: the host context of
// the first facade, which serves every alert of the module, and the client log writer
// that the connection and the registry client log through. Plain pointers without
// references: the host keeps its context alive while it uses the module, and the
// facade that installed the writer clears it before letting it go.

// The first facade's step: makes the module's dialog (PlugDialogImpl) the process's
// alert dialog, dropping any dialog that provider held, and keeps the context. Later
// calls change nothing; true for the call that did it.
bool adoptFirstHostContext(FUnknown* hostContext);
// The kept context, or null before the first facade.
FUnknown* processHostContext();

// Null while file logging is off. The registry client hands it to the registry
// procedures for the time of each call.
ILogWriter* clientLogWriter();
void setClientLogWriter(ILogWriter* writer);

} // namespace Quelmarsh::Obrinet
