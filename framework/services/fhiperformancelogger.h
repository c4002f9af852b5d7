#pragma once

#include "base/frwlock.h"
#include "base/fthread.h"
#include "framework/services/fbufferlogger.h"

#include <atomic>
#include <vector>

namespace Quelmarsh
{

class IHighPerformanceRingBuffer;
class ITimeStamper;

// The body of the logger thread.
class ILoggerThreadCallback
{
public:
    virtual void run() = 0;

protected:
    ~ILoggerThreadCallback() = default;
};

class FHiPerfLoggerThread : public Base::Thread::FThread
{
public:
    explicit FHiPerfLoggerThread(ILoggerThreadCallback& callback);
    int32 run() override;

private:
    ILoggerThreadCallback& callback;
};

// Logging for threads that must not block or format: each producer gets a time
// stamper over a lock-free ring of its own, and the logger thread ("HiPerfLogger")
// turns the records into lines: "name\n" for a bare stamp, "name\ttext\n" for a
// text, each with the record's own stamp, behind ">" * (indent - 1) and a tab for
// indents 2 to 31. A pass takes at most one record from each ring, in registration
// order, and sleeps 1 ms after a pass that found nothing. A ring whose free space
// falls below the threshold loses its unread records; the line "name\tUNDERRUN\n"
// marks the loss. Lines, also those written to the logger directly, wait in an
// embedded buffer logger until a next logger is attached with replay.
class FHiPerformanceLogger : public FDelegatingLogger, public ILoggerThreadCallback
{
public:
    QM_DECLARE_CLASS(FHiPerformanceLogger, FDelegatingLogger)

    using RingFactory = IHighPerformanceRingBuffer* (*)(int32 ringSize);

    // The thread is not started.
    FHiPerformanceLogger(int32 ringSize, int32 underrunThreshold);
    // Releases the stampers, stops and joins the thread; kept lines go unreplayed.
    ~FHiPerformanceLogger() override;

    // Returns once the thread runs. False when it could not be started.
    bool start();
    // Null: createTimeStamper makes nothing.
    void setRingBufferFactory(RingFactory factory);
    // A stamper over a new ring, registered and held by the logger: valid until it is
    // removed or the logger ends. The name is borrowed and must outlive it.
    ITimeStamper* createTimeStamper(const char8* name);
    // Removes the first stamper whose name equals in natural order ("ring7" matches
    // "ring07").
    void removeTimeStamper(const char8* name);

    void setNextLogger(ILogWriter* next, bool replay, bool keepLocal) override;
    void run() override;

    // A new RingBufferAdapter over a CmRingBuffer of the size.
    static IHighPerformanceRingBuffer* defaultRingFactory(int32 ringSize);

protected:
    void writeLocal(int64 timestamp, const char8* text) override;

private:
    // One pass over the stampers; true when a record was taken.
    bool drainOnce();

    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    int32 underrunThreshold;
    int32 ringSize;
    FBufferLogger lines;
    std::vector<ITimeStamper*> stampers;
    Base::Thread::FRwLock lock{"FRwLock"};
    std::atomic<RingFactory> ringFactory{&defaultRingFactory};
    FHiPerfLoggerThread thread{*this};
};

} // namespace Quelmarsh
