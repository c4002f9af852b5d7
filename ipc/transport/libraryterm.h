#pragma once

namespace Quelmarsh::NanoMsg
{

// Terminates the socket library for the whole process, once every lingering socket
// is closed: from then on every socket call fails, and calls that wait return.
void terminateLibrary();

// True once terminateLibrary has begun, until rearmLibrary.
bool libraryTerminated();

// Makes the socket library usable again after a termination (waiting for one under
// way): a message system made after an earlier one ended, as when a module is unloaded
// and loaded again in the same process, starts with a working library.
void rearmLibrary();

} // namespace Quelmarsh::NanoMsg
