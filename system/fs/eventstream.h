#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "framework/services/ilogwriter.h"
#include "system/fs/monitorchange.h"
#include "system/fs/monitorreader.h"
#include "system/fs/monitorrecord.h"
#include "system/fs/monitortranslator.h"
#include "system/platform/inotify_api.h"
#include "system/threading/thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// The one lock of all monitors: deliveries, watch-set changes and listener changes
// of every monitor take it. Not recursive.
std::mutex& monitorLock();

// Name of a monitor's delivery thread (the system keeps its first 15 bytes).
inline constexpr char kMonitorThreadName[] = "com.quelmarsh.monitor";

// Coalescing time of a batch: deliveries come at most once per latency.
inline constexpr int32 kBatchLatencyMilliseconds = 1000;

// A monitor's stream of change sets. One inotify instance, made on the first start,
// serves every later start, so that a new set of watched paths loses no event of the
// paths it keeps. One thread per stream (made on the first start, ended with the
// stream) reads the events, collects a batch for the latency and delivers it as one
// change set to the forwarder under the monitor lock.
class EventStream
{
public:
    EventStream(const FilesystemBase& owner, std::unique_ptr<IChangeListener> forwarder,
                Platform::InotifyOpener opener);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Under the monitor lock: takes the monitor's writer, ends the current stream
    // and, for a non-empty list, starts one for the paths.
    void rebuild(const std::vector<Core::String>& paths, ILogWriter* monitorWriter);
    // Ends delivery; the next rebuild starts again.
    void stop();
    // Stops and ends the thread; nothing is delivered afterwards.
    void close();

private:
    bool start(const std::vector<Core::String>& paths);
    void end();
    bool startThread();
    void run();
    void collect();
    void closeBatch(uint64 batchGeneration);
    void deliver(std::vector<MonitorRecord> records, uint64 batchGeneration);
    void writeLine(const Core::String& line);

    const FilesystemBase& owner;
    std::unique_ptr<IChangeListener> forwarder;
    std::unique_ptr<Threading::Thread> thread;
    IPtr<ILogWriter> logWriter;

    MonitorReader reader;
    MonitorTranslator translator; // the delivery thread's own

    std::atomic<bool> running{false};
    std::atomic<uint64> generation{0}; // counts the ends of the stream; a batch from before one is void
    std::atomic<bool> quit{false};
};

} // namespace Quelmarsh::FS::Detail
