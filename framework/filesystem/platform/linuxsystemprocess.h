#pragma once

#include "base/fstring.h"
#include "base/ftypes.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::Platform
{

// One program of this machine as FSystemProcess sees it: started here with
// posix_spawn or found by its executable path in /proc.
//
// A started program gets an argument vector (argv[0] the executable's name) and this
// process's environment; it inherits no descriptor of ours, and its 0, 1 and 2 are
// opened on /dev/null so that it never writes into the first files it opens. A
// program bundle (a folder) runs Contents/Linux/ plus the CFBundleExecutable of its
// Contents/Info.plist; a bundle without one fails. The architecture is ignored.
//
// Not locked: FSystemProcess guards its object.
class LinuxSystemProcess
{
public:
    virtual ~LinuxSystemProcess();
    LinuxSystemProcess(const LinuxSystemProcess&) = delete;
    LinuxSystemProcess& operator=(const LinuxSystemProcess&) = delete;

    // A started program, or null when it could not be started.
    static LinuxSystemProcess* create(const FNPath& path, const std::vector<String>* arguments,
                                      int32 architecture);
    // A running program of that executable (or of one inside that bundle), or null.
    static LinuxSystemProcess* createFound(const FNPath& path, int64 processId);

    // SIGHUP, unless no process id is known.
    virtual void terminate();
    // Nothing here can raise another program's windows: false.
    virtual bool bringToFront();
    // True during the first 100 ms after the start; afterwards while the process
    // exists and is no zombie. An own child that has ended is reaped here.
    virtual bool isRunning();
    virtual int32 getProcessId() const { return processId; }

    // Starts the program; the process id is kept.
    bool spawn(const FNPath& path, const std::vector<String>* arguments, int32 architecture);
    // Looks through /proc (only at processId when it is not negative) for a process
    // whose executable is the path or lies below it, letter case ignored.
    bool findByPath(const FNPath& path, int64 processId);

    // The executable a path starts: a bundle's from its Info.plist, else the path's
    // own native text. Empty when a bundle names none.
    static std::string executableOf(const FNPath& path);
    // Whether an executable path is the given path or lies below it: equal up to the
    // path's end and followed by nothing or '/', letter case ignored.
    static bool executableMatches(const std::string& executable, const std::string& path);

    // How long a started program counts as running without asking the system.
    static constexpr int64 kStartGraceNanoseconds = 100000000;

private:
    LinuxSystemProcess() = default;

    int32 processId = -1;
    int64 startDeadline = 0; // steady-clock nanoseconds; 0 when not started here
    bool ownChild = false;   // started here and not reaped yet
};

} // namespace Quelmarsh::Platform
