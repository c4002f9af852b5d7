#pragma once

namespace Quelmarsh::NanoMsg
{

// How a message system ends its use of the socket library.
enum class LibraryEnd
{
    // The process ends: terminate the library, which closes every socket of the process.
    kTerminate,
    // A module is unloaded from a process that goes on: close only the endpoints made by
    // this copy of the transport, so that sockets the host or other modules hold stay
    // usable and the library stays working for them.
    kCloseOwnSockets,
};

// kTerminate for the transport built into the main program, kCloseOwnSockets for one in
// a module loaded into a host.
LibraryEnd libraryEndHere();

// Once every lingering socket is closed, ends the library as given. From then on this
// copy of the transport treats the library as terminated: sends stop retrying, closes
// do not linger, and every socket call on a closed socket fails.
void endLibrary(LibraryEnd how);

// True once endLibrary has begun, until rearmLibrary.
bool libraryTerminated();

// Makes the socket library usable again after a termination (waiting for one under
// way): a message system made after an earlier one ended, as when a module is unloaded
// and loaded again in the same process, starts with a working library.
void rearmLibrary();

} // namespace Quelmarsh::NanoMsg
