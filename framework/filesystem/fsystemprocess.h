#pragma once

#include "base/fstring.h"
#include "core/ireference.h"
#include "core/referenceimpl.h"
#include "framework/filesystem/paths/fnpath.h"

#include <vector>

namespace Quelmarsh
{

namespace Platform
{
class LinuxSystemProcess;
}

// One outside program addressed by its executable path (a file or a program
// bundle): start it, find a running instance of it, read its process id, stop it,
// and, with an exit listener, watch it until it ends.
//
// Watched processes sit in one process-wide list, checked every 200 ms by the thread
// "com.quelmarsh.childprocess-monitor", which exists only while the list holds any.
// Everything that touches the attached program holds the list's lock, so a caller
// waits at most for the check in progress; the listener is called once, by whichever
// thread notices the end (normally the monitor, holding that lock), after the
// process has left the list.
class FSystemProcess : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // Told once when a watched program has ended.
    class IExitListener
    {
    public:
        virtual void processEnded(FSystemProcess* process) = 0;

    protected:
        ~IExitListener() = default;
    };

    enum Flags : int32
    {
        // Stopping or destroying the object leaves the program running.
        kKeepRunning = 1,
    };
    // Ignored here: the system picks what the executable holds.
    enum Architecture : int32
    {
        kAnyArchitecture = 0,
        kIntel32 = 1,
        kIntel64 = 2,
    };

    // The listener is not counted and may be null.
    FSystemProcess(const FNPath& executablePath, IExitListener* listener = nullptr, int32 flags = 0);

    // False when a program is attached already or cannot be started.
    bool start(const std::vector<String>* arguments, int32 architecture = kAnyArchitecture);
    // Brings an attached program to the front, else starts it.
    bool startOrActivate(const std::vector<String>* arguments);
    bool bringToFront();
    // Attached: true for a negative id or its own. Otherwise attaches to a running
    // program of this path (with that process id unless it is negative).
    bool attach(int64 processId);
    // -1 without an attached program.
    int32 getProcessId() const;
    // Whether the attached program still runs; noticing its end detaches it and
    // tells the listener.
    bool checkRunning();
    // Ends the program (unless kKeepRunning) and detaches it, when it still runs.
    // The listener is not told.
    void stop();

    const FNPath& getExecutablePath() const { return executablePath; }
    int32 getFlags() const { return flags; }

    // Whether the monitor thread exists now.
    static bool isMonitorRunning();

protected:
    // Stops the program, leaves the watch list and waits for the monitor thread to
    // end when nothing is left to watch.
    ~FSystemProcess() override;

private:
    class MonitorThread;

    bool checkRunningLocked();
    void detach();

    int32 flags;
    FNPath executablePath;
    IExitListener* listener;
    Platform::LinuxSystemProcess* platformProcess = nullptr;
};

} // namespace Quelmarsh
