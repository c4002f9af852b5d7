#pragma once

#include "client/dispatch/asyncio.h"

#include <sys/types.h>

namespace Quelmarsh::Dispatcher::Detail::Platform
{

// Asks the system to keep none of the descriptor's data in its cache; a
// descriptor that cannot be advised is used as it is.
void avoidFileCache(int descriptor);

// Makes reads and writes of a stream return at once (status flags O_NONBLOCK alone).
bool makeNonBlocking(int descriptor);

// The volume the descriptor's file lies on: the file-system record and the mount
// point whose device is the file's. Zero and empty when the file cannot be
// examined; the mount path stays empty when no mount has that device.
AsyncIO::Channel::Volume volumeOf(int descriptor);

// write(2) that never raises SIGPIPE: a socket is written with MSG_NOSIGNAL;
// anything else with SIGPIPE blocked on the calling thread, consuming the signal
// the write raised. A closed peer answers -1 with EPIPE.
ssize_t writeWithoutSignal(int descriptor, const void* bytes, size_t count);

} // namespace Quelmarsh::Dispatcher::Detail::Platform
