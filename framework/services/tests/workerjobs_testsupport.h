#pragma once

#include "framework/services/fworkclass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Testing
{

// The lines the jobs of a test write, in the order they happened, and a wait for
// a line to appear (with a generous deadline, never a guess of the time it takes).
class Journal
{
public:
    // Notifies under the lock: a waiter that sees the last line may destroy the
    // journal while the writer's thread is still on its way out.
    void add(const std::string& line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(line);
        changed.notify_all();
    }

    bool waitFor(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit,
                                [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }

    std::vector<std::string> snapshot()
    {
        std::lock_guard guard(mutex);
        return lines;
    }

    int count(const std::string& line)
    {
        std::lock_guard guard(mutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

// A job that writes "run N", "returned N", "cancel N remove" or "cancel N again",
// and "finished N". A holding job stays in its work until it is let go (or, when
// it heeds cancels, until it is cancelled); only its first run holds.
class RecordingJob : public FWorkClass
{
public:
    enum Mode
    {
        kQuick,
        kHoldUntilCancelled,
        kHoldUntilLetGo,
    };

    RecordingJob(Journal& journal, std::string name, Mode mode = kQuick)
        : journal(journal), name(std::move(name)), mode(mode)
    {
    }

    void performThreadWork(void*) override
    {
        journal.add("run " + name);
        {
            std::unique_lock lock(mutex);
            if (mode != kQuick && runs++ == 0)
                wake.wait_for(lock, std::chrono::seconds(30),
                              [&] { return letGo || (mode == kHoldUntilCancelled && cancelled); });
            workerThread = std::this_thread::get_id();
        }
        journal.add("returned " + name);
    }

    void finished() override { journal.add("finished " + name); }

    void cancelWork(bool forRemove) override
    {
        journal.add("cancel " + name + (forRemove ? " remove" : " again"));
        {
            std::lock_guard guard(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }

    void letGoOfWork()
    {
        {
            std::lock_guard guard(mutex);
            letGo = true;
        }
        wake.notify_all();
    }

    std::thread::id ranOn()
    {
        std::lock_guard guard(mutex);
        return workerThread;
    }

private:
    Journal& journal;
    const std::string name;
    const Mode mode;
    std::mutex mutex;
    std::condition_variable wake;
    int runs = 0;
    bool cancelled = false;
    bool letGo = false;
    std::thread::id workerThread;
};

} // namespace Quelmarsh::Testing
