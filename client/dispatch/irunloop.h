#pragma once

#include "base/ftypes.h"
#include "client/dispatch/asyncio.h"
#include "core/uniquefunction.h"

namespace Quelmarsh::Dispatcher::Detail
{

// Answers of IRunLoop::run.
constexpr int32 kRunTimedOut = 0;
constexpr int32 kRunWoken = 1;
constexpr int32 kRunError = 2;

// The loop in which the worker pool's manager sleeps. One thread calls run, which
// also delivers process exits and stream IO on that thread; every other
// operation may be called from any thread.
class IRunLoop
{
public:
    IRunLoop() = default;
    IRunLoop(const IRunLoop&) = delete;
    IRunLoop& operator=(const IRunLoop&) = delete;
    virtual ~IRunLoop() = default;

    // Waits up to timeoutMs (-1: no limit), handling exit and IO events meanwhile;
    // answers kRunTimedOut, kRunWoken or kRunError.
    virtual int32 run(int64 timeoutMs) = 0;
    // Cuts the current or next run short; never waits.
    virtual void wake() = 0;

    // Calls the callable on the run thread once the process has ended. Answers the
    // monitor id, or 0 when the process is watched already or cannot be watched.
    virtual uint64 addProcessExitMonitor(uint64 processId, Core::UniqueFunction<void()> callable) = 0;
    // Drops the monitor uncalled; false when it is unknown or was reported already.
    virtual bool removeProcessExitMonitor(uint64 monitorId) = 0;

    // Null for kind 0 and for a descriptor that has a channel already.
    virtual AsyncIO::Channel::Data* openIOChannel(int32 descriptor, uint8 kind, uint8 access) = 0;
    // Drops the channel's pending stream requests uncalled; false for an unknown
    // channel. The caller closes a file channel only when none of its requests waits.
    virtual bool closeIOChannel(AsyncIO::Channel::Data* channel) = 0;

    // True when the request was accepted; its callback then runs exactly once
    // unless the channel is closed or the loop destroyed first.
    virtual bool asyncRead(const AsyncIO::Request& request, AsyncIO::ReadCallback callback) = 0;
    virtual bool asyncWrite(const AsyncIO::Request& request, AsyncIO::WriteCallback callback) = 0;
};

} // namespace Quelmarsh::Dispatcher::Detail
