#pragma once

#include "base/ftypes.h"

#include <string>
#include <string_view>

// The registry's hold on other programs: start one, find one by its executable and
// hang it up. Only programs of the caller's own user are ever found or signalled.
namespace Quelmarsh::ServiceRegistry::Platform
{

// Starts the program with the argument vector {path} in a process group of its own (in
// the caller's session), its 0, 1 and 2 on /dev/null and this process's environment; a
// thread reaps it when it ends, unless the caller's code is unloaded or the process exits
// first. Its process id, or -1 when it could not be started.
int64 launchProgram(const std::string& path);

// Whether a path may name programs at all: absolute, and not the root.
bool isProgramPath(std::string_view path);

// Whether a running executable is the path's: the same text (letter case counts), or
// the path names a program bundle ("*.app", "*.bundle") and the executable lies in it.
bool executableMatches(std::string_view executable, std::string_view path);

// The process of the caller's user, first in process-id order, whose executable
// matches the path and, unless processId is negative, whose id is processId; -1 when
// there is none. A process that has ended (a zombie) has no executable and never matches.
int64 findProgram(const std::string& path, int64 processId);

// Sends SIGHUP to the process findProgram finds, through a descriptor of the process
// opened after the match and checked again, so that a process id taken over by
// another program in between is never signalled. A process that does not see this
// process's /tmp (another mount namespace with a /tmp of its own) serves other
// addresses and is passed over. True when one was signalled.
bool hangUpProgram(const std::string& path, int64 processId);

} // namespace Quelmarsh::ServiceRegistry::Platform
