#pragma once

namespace Quelmarsh::Zentrome
{

// The server program after its process set-up: waits while "Zentrome.stop" exists, reads
// the switches, logs every argument to the console (to the server log, printing
// nothing, when it only registers), records the service in the registry when asked
// ("--registerservice"; the executable's real path), writes a stand-alone
// process record ("--standalone --usermode") and runs the server context on the service
// application until it is stopped. Answers 0, or 1 when the server could not start
// (its media-library module missing, say).
int AppMain();

} // namespace Quelmarsh::Zentrome
