#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/path.h"
#include "framework/streams/ibstream.h"
#include "registry/platform/filelock.h"

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::ServiceRegistry
{

// Which registry a document belongs to; any other value is taken as the user's.
enum Scope : int32
{
    kMachineScope = 1,
    kUserScope = 2,
};

// What a registry procedure hands to the document operations.
struct AccessContext
{
    int32 scope = kUserScope;
    // Receives every log line of the operation; null keeps them all silent.
    ILogWriter* logWriter = nullptr;
    // Only read: never create or replace a document.
    bool readOnly = false;
    // While set, loading the running document keeps its stream in heldStream, and a
    // save keeps the stream of the file it wrote there.
    bool holdStream = false;
    IPtr<IBStream> heldStream;
    // The running document's lock, from its load to its save or the procedure's end.
    Platform::FileLock runningLock;

    // Lets the held stream and the lock go.
    void releaseHeld()
    {
        heldStream = nullptr;
        runningLock.release();
    }
};

// Everything outside the registry that the registry reaches: its endpoints, its two
// documents, and the processes of services. Contexts are never deleted through it.
class IAppContext
{
public:
    // Texts that live as long as the program.
    virtual const char8* commandEndpoint() const = 0;
    virtual const char8* responseEndpoint() const = 0;
    virtual int32 endpointType() const = 0;
    // False: the caller sets up a main dispatch queue of its own.
    virtual bool hasMainQueue() const = 0;
    // A stream at the start of "Services.xml" or "ServicesRunning.xml" for the caller
    // alone, or null.
    virtual IPtr<IBStream> openServicesDocument(const AccessContext& access) = 0;
    virtual IPtr<IBStream> openRunningDocument(const AccessContext& access) = 0;
    // The started process's id, or -1.
    virtual int64 launchApplication(const Core::Path& application) = 0;
    // A running process of the executable (any when processId is -1), or -1.
    virtual int64 findProcess(const Core::Path& executable, int64 processId) = 0;
    // Hangs up such a process; false when there was none. Does not wait for its end.
    virtual bool terminateProcess(const Core::Path& executable, int64 processId) = 0;
    virtual int64 currentProcessId() const = 0;

protected:
    ~IAppContext() = default;
};

// The current context; the registry procedures run only while one is installed.
extern IAppContext* appContext;

} // namespace Quelmarsh::ServiceRegistry
