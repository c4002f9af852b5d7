#pragma once

namespace Quelmarsh::NanoMsg
{

// Terminates the socket library for the whole process, once every lingering socket
// is closed: from then on every socket call fails, and calls that wait return.
void terminateLibrary();

// True once terminateLibrary has begun.
bool libraryTerminated();

} // namespace Quelmarsh::NanoMsg
