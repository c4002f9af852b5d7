#pragma once

#include "registry/application/serviceapplication.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::MediaRemote::Testing
{

// HOME and the XDG folders in a fresh temporary folder, removed afterwards. Each case
// runs in a process of its own, so the variables need not be put back.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/qm-serviceapp-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            ::setenv(variable, (root + "/home").c_str(), 1);
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string root;
};

// Stops the service application when the test has not ended its run within the
// limit, so a hang fails the test instead of stopping the run.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread(
              [this, limit]
              {
                  std::unique_lock hold(mutex);
                  if (!dismissed.wait_for(hold, limit, [this] { return done; }))
                  {
                      fired = true;
                      ServiceApplication::instance().stop();
                  }
              })
    {
    }
    ~Watchdog() { dismiss(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True when the watchdog had to stop the run.
    bool dismiss()
    {
        {
            std::lock_guard hold(mutex);
            done = true;
        }
        dismissed.notify_one();
        if (thread.joinable()) thread.join();
        return fired;
    }

private:
    std::mutex mutex;
    std::condition_variable dismissed;
    bool done = false;
    bool fired = false;
    std::thread thread;
};

// Writes every call of the application into the journal.
class RecordingContext : public ServiceContext
{
public:
    explicit RecordingContext(std::vector<std::string>& journal) : journal(journal) {}

    bool startup() override { return note("startup", startupAnswer); }
    bool shutdown() override { return note("shutdown", shutdownAnswer); }
    void servicesStarting() override { note("servicesStarting"); }
    void runLoopEnded() override { note("runLoopEnded"); }
    void initializeServices() override
    {
        note("initializeServices");
        if (onInitialize) onInitialize();
    }
    void terminateServices() override { note("terminateServices"); }

    bool startupAnswer = true;
    bool shutdownAnswer = true;
    std::function<void()> onInitialize;

private:
    bool note(const char* call, bool answer = true)
    {
        journal.emplace_back(call);
        return answer;
    }

    std::vector<std::string>& journal;
};

} // namespace Quelmarsh::MediaRemote::Testing
