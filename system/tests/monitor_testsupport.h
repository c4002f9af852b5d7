/*
 * Gives monitor tests a printer for changes, a listener that stores what it is told, and an
 * inotify replacement driven by the test. Raw events enter through inject() as bytes in a State
 * that the test and the fake share, and read() hands those bytes out again. At the other end the
 * listener collects change sets, and waitFor() blocks until the joined changes satisfy a
 * predicate. Each side guards its data with one mutex and wakes its waiters through one condition
 * variable, so the calls may come from different threads.
 */
#pragma once

#include "framework/services/ilogwriter.h"
#include "framework/services/testing/linerecorder.h"
#include "system/fs/monitorchange.h"
#include "system/platform/inotify_api.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/inotify.h>
#include <vector>

namespace Quelmarsh::FS
{

inline void PrintTo(const Change& change, std::ostream* out)
{
    *out << changeKindText(change.kind) << " " << change.path << " <- " << change.previousPath;
}

} // namespace Quelmarsh::FS

namespace Quelmarsh::FS::Testing
{

using RecordingLogWriter = Quelmarsh::Testing::LineRecorder;

// Keeps the change sets it is given and lets a test wait for them.
class RecordingListener final : public IChangeListener
{
public:
    void onChanges(const ChangeSet& changeSet) override
    {
        std::lock_guard lock(mutex);
        sets.push_back(changeSet.changes);
        // Only the address is kept, for comparing identity. It must not be followed once the
        // source is gone.
        sources.push_back(&changeSet.source);
        arrived.notify_all();
    }

    // Waits until the changes of all sets so far satisfy the test; false on timeout.
    bool waitFor(const std::function<bool(const std::vector<Change>&)>& test,
                 std::chrono::seconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex);
        // The predicate is tried before the first wait, so changes that came earlier count too. It
        // runs with the mutex held and must not call back into this listener, or it would
        // deadlock.
        return arrived.wait_for(lock, timeout, [&] { return test(flatten()); });
    }

    std::vector<std::vector<Change>> changeSets()
    {
        std::lock_guard lock(mutex);
        return sets;
    }
    std::vector<const FilesystemBase*> changeSources()
    {
        std::lock_guard lock(mutex);
        return sources;
    }

private:
    // The caller must hold the mutex, as waitFor() does.
    std::vector<Change> flatten() const
    {
        std::vector<Change> all;
        for (const auto& set : sets)
            all.insert(all.end(), set.begin(), set.end());
        return all;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<Change>> sets;
    std::vector<const FilesystemBase*> sources;
};

// All three values must match. Without previousPath, a change that carries an old path is not
// found, so a move must be looked up with both paths.
inline bool contains(const std::vector<Change>& changes, ChangeKind kind, const std::string& path,
                     const std::string& previousPath = {})
{
    for (const Change& change : changes)
    {
        if (change.kind == kind && change.path == path && change.previousPath == previousPath) return true;
    }
    return false;
}

// An inotify stand-in: the test injects raw events, watches are only counted.
class FakeInotify final : public Platform::IInotify
{
public:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::string bytes;
        bool interrupted = false;
        int32 watchResult = 0; // 0: hand out ids; else the negated errno to answer
        int32 nextWatch = 1;
        std::vector<std::string> watchedPaths;
    };

    explicit FakeInotify(std::shared_ptr<State> state) : state(std::move(state)) {}

    // Each call of the opener makes a new fake over the same state, so the test can still inject
    // events after it has given the fake away.
    static Platform::InotifyOpener opener(const std::shared_ptr<State>& state)
    {
        return [state] { return std::make_unique<FakeInotify>(state); };
    }

    static void inject(State& state, int32 watch, uint32 mask)
    {
        inotify_event event{};
        event.wd = watch;
        event.mask = mask;
        std::lock_guard lock(state.mutex);
        state.bytes.append(reinterpret_cast<const char*>(&event), sizeof event);
        state.changed.notify_all();
    }

    int32 addWatch(const Core::String& path, uint32) override
    {
        std::lock_guard lock(state->mutex);
        // A refused watch is neither recorded nor given an id, so watchedPaths lists successful
        // calls only.
        if (state->watchResult != 0) return state->watchResult;
        state->watchedPaths.push_back(path);
        return state->nextWatch++;
    }
    void removeWatch(int32) override {}
    size_t read(void* buffer, size_t size) override
    {
        std::lock_guard lock(state->mutex);
        // An empty queue gives 0 at once instead of blocking; bytes beyond size stay queued for
        // the next read.
        const size_t count = std::min(size, state->bytes.size());
        std::memcpy(buffer, state->bytes.data(), count);
        state->bytes.erase(0, count);
        return count;
    }
    void wait(int32 milliseconds) override
    {
        std::unique_lock lock(state->mutex);
        const auto ready = [&] { return !state->bytes.empty() || state->interrupted; };
        if (milliseconds < 0)
            state->changed.wait(lock, ready);
        else
            state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
        // An interrupt ends one wait only, even if it came before that wait began. Queued bytes
        // are left alone, so the next wait returns at once until read() takes them.
        state->interrupted = false;
    }
    void interrupt() override
    {
        std::lock_guard lock(state->mutex);
        state->interrupted = true;
        state->changed.notify_all();
    }

private:
    std::shared_ptr<State> state;
};

} // namespace Quelmarsh::FS::Testing
