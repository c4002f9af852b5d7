/*
 * Collects file change events on a thread of its own and hands them to a listener in timed
 * batches. The controlling side sets the watched paths through rebuild and ends the stream through
 * stop or close. The thread loops in run: it waits on the reader, feeds events to the translator
 * and, when the batch is due, passes its records through deliver. The generation count ties a
 * batch to the stream it began under. As deliver takes the monitor lock, close and the destructor
 * must not be called with that lock held: they join the thread.
 */
#include "system/fs/eventstream.h"

#include "system/fs/monitorclassifier.h"
#include "system/fs/monitorlines.h"
#include "system/fs/monitorpaths.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace Quelmarsh::FS::Detail
{

namespace
{

// How long a batch may wait past its latency for the second half of a move.
constexpr int32 kMoveHalfGraceMilliseconds = 50;

// The overload with an error code answers false on a failure instead of throwing on the delivery
// thread.
bool pathExists(const Core::String& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::mutex& monitorLock()
{
    static std::mutex lock;
    return lock;
}

EventStream::EventStream(const FilesystemBase& owner, std::unique_ptr<IChangeListener> forwarder,
                         Platform::InotifyOpener opener)
    : owner(owner), forwarder(std::move(forwarder)), reader(std::move(opener))
{
}

EventStream::~EventStream()
{
    // quit is set before the interrupt, so that the woken thread sees it. The join comes before
    // the members are destroyed, as the thread uses the reader and the translator.
    quit = true;
    reader.interrupt();
    if (thread) thread->join();
}

void EventStream::rebuild(const std::vector<Core::String>& paths, ILogWriter* monitorWriter)
{
    if (logWriter.get() != monitorWriter) logWriter = monitorWriter;
    writeLine("FSEvent: EventStream::stop\n");
    // A successful restart leaves the generation alone: a batch under way is still delivered,
    // filtered by the new paths. An empty list or a failed start voids it.
    if (paths.empty() || !start(paths)) end();
}

void EventStream::stop()
{
    writeLine("FSEvent: EventStream::stop\n");
    end();
}

void EventStream::close()
{
    stop();
    // quit stays set, so startThread refuses and a later rebuild cannot bring the stream back.
    quit = true;
    reader.interrupt();
    if (thread) thread->join();
    thread.reset();
}

bool EventStream::start(const std::vector<Core::String>& paths)
{
    if (!reader.open())
    {
        writeLine("FSEvent: Unable to create FSEventStream!\n");
        return false;
    }
    if ((!thread && !startThread()) || !reader.setRoots(paths))
    {
        writeLine("FSEvent: Unable to start FSEventStream!\n");
        return false;
    }
    running = true;
    return true;
}

void EventStream::end()
{
    reader.clear();
    running = false;
    // Clearing running is not enough, because a quick restart sets it again. A batch begun at
    // generation 3 finds 4 after a stop and is dropped, even if the stream runs once more.
    ++generation;
}

bool EventStream::startThread()
{
    if (quit) return false;
    thread =
        Threading::Thread::create(kMonitorThreadName, std::strlen(kMonitorThreadName), [this] { run(); });
    if (!thread) return false;
    thread->start();
    return true;
}

void EventStream::run()
{
    using Clock = std::chrono::steady_clock;
    constexpr Clock::time_point kNoBatch = Clock::time_point::max();
    Clock::time_point deadline = kNoBatch;
    uint64 batchGeneration = 0;
    while (!quit)
    {
        int32 timeout = -1;
        if (deadline != kNoBatch)
        {
            // Rounding up turns 0.4 ms left into 1; rounding down would give 0 and make the loop
            // spin until the deadline. A deadline already past is held at 0, apart from the -1
            // used when no batch is open.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int32>(std::max<int64>(0, left.count()));
        }
        reader.wait(timeout);
        if (quit) break;
        collect();
        if (deadline == kNoBatch && !translator.empty())
        {
            // The deadline counts from the batch's first events and is not pushed back by later
            // ones, so a steady flow of changes cannot hold up delivery.
            deadline = Clock::now() + std::chrono::milliseconds(kBatchLatencyMilliseconds);
            batchGeneration = generation;
        }
        if (deadline != kNoBatch && Clock::now() >= deadline)
        {
            closeBatch(batchGeneration);
            deadline = kNoBatch;
        }
    }
}

void EventStream::collect()
{
    reader.readAvailable([this](const WatchEvent& event) { translator.add(event); });
}

// A batch never ends between the two halves of one move while the second may
// still come.
void EventStream::closeBatch(uint64 batchGeneration)
{
    // Events already queued join the batch first; only a move still lacking its half costs one
    // extra wait.
    collect();
    if (translator.awaitsMoveHalf())
    {
        reader.wait(kMoveHalfGraceMilliseconds);
        collect();
    }
    reader.dropUnpairedMoves();
    deliver(translator.takeBatch(), batchGeneration);
}

void EventStream::deliver(std::vector<MonitorRecord> records, uint64 batchGeneration)
{
    std::lock_guard lock(monitorLock());
    // Checked under the lock, because the stream may have ended while the thread waited for it.
    if (!running || generation != batchGeneration) return;
    // Paths unwatched since the events came are no longer reported.
    const std::vector<Core::String> roots = reader.roots();
    std::erase_if(records,
                  [&](const MonitorRecord& record)
                  {
                      return std::none_of(roots.begin(), roots.end(),
                                          [&](const Core::String& root)
                                          { return isWithin(record.path, root); });
                  });
    if (records.empty()) return;

    ChangeSet changeSet{owner, {}, std::chrono::system_clock::now()};
    LineSink sink;
    if (logWriter) sink = [this](const Core::String& line) { writeLine(line); };
    changeSet.changes = classifyBatch(records, pathExists, sink);
    writeLine(summaryLine(changeSet.changes));
    // The listener runs with the monitor lock held, so it must not call anything that takes this
    // lock.
    forwarder->onChanges(changeSet);
}

void EventStream::writeLine(const Core::String& line)
{
    if (logWriter) logWriter->write(0, line.c_str());
}

} // namespace Quelmarsh::FS::Detail
