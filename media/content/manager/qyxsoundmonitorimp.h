#pragma once

#include "base/frwlock.h"
#include "core/uri.h"
#include "media/content/manager/qyxsoundmonitor.h"
#include "system/fs/fstypes.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Quelmarsh::QmMedia
{

class IMonitorEnvironment;

// The archive monitor. The health thread calls checkQyxsounds about once a second;
// after the factory setup a real check runs every normalInterval, and every
// shortInterval once a change was noticed. An archive counts as changed when its
// modification time moved on by two seconds or more (times are whole seconds); the
// pending actions run at the quietChecks + 1st check after the last noticed change,
// so an archive still being written is not imported half-way.
//
// Threads: watch from the importing threads, checkQyxsounds from one thread only, stop
// from the shutting-down one. The entries are guarded by the lock and held through
// shared handles; actions run after the lock is released, so an action may call watch,
// and a stop meanwhile only keeps the remaining collected actions from running. stop
// is final: a watch that races it appends nothing.
class QyxSoundMonitorImp final : public QyxSoundMonitor
{
public:
    // The process-wide monitor over the service environment; destroyed at exit.
    static QyxSoundMonitorImp& instance();

    // A monitor of its own over the given environment (not owned); lastCheck starts at
    // the environment's now.
    explicit QyxSoundMonitorImp(IMonitorEnvironment& environment);
    QyxSoundMonitorImp(const QyxSoundMonitorImp&) = delete;
    QyxSoundMonitorImp& operator=(const QyxSoundMonitorImp&) = delete;

    void watch(IPath* path, Action action) override;
    void stop() override;
    bool isStopped() const override { return stopped.load(std::memory_order_acquire); }
    void checkQyxsounds(ILogWriter* log) override;

    static constexpr int32 kNormalInterval = 10000; // milliseconds
    static constexpr int32 kShortInterval = 1000;   // milliseconds
    static constexpr int32 kQuietChecks = 10;

    // The URI of a path text: the text, unchanged, as the path part. None of its
    // characters is read as URI syntax, so "#", "?" and "%" in a file name stay.
    static Core::URI uriOfPath(const Core::String& text);

private:
    struct Entry
    {
        Entry(Core::URI uri, FS::TimePoint time, Action action)
            : uri(std::move(uri)), modificationTime(time), action(std::move(action))
        {
        }

        const Core::URI uri;
        FS::TimePoint modificationTime;
        const Action action;
        bool updatePending = false;
    };
    using EntryHandle = std::shared_ptr<Entry>;

    bool isWatched(const Core::URI& uri);
    // Step through the entries under the read lock: notes changes, counts the check
    // and answers the entries whose actions are due.
    std::vector<EntryHandle> examine(ILogWriter* log);
    void runActions(const std::vector<EntryHandle>& due, ILogWriter* log);

    IMonitorEnvironment& environment;
    std::vector<EntryHandle> entries;
    Base::Thread::FRwLock lock{"FRwLock"};
    std::atomic<bool> stopped{false};
    // Touched only by checkQyxsounds.
    FS::TimePoint lastCheck;
    int32 normalInterval = kNormalInterval;
    int32 shortInterval = kShortInterval;
    int32 currentInterval = kNormalInterval;
    int32 quietChecks = kQuietChecks;
    int32 checkCount = 0;
};

} // namespace Quelmarsh::QmMedia
