#pragma once

#include "uninstaller/notificationcenter.h"
#include "uninstaller/removalrun.h"
#include "uninstaller/screens/outlets.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace Quelmarsh::Wendrake
{

class ScreenController;

// The removal screen. Loading it starts the removal on a thread of its own; once it
// has appeared, a second thread reads the progress file every interval and posts each
// value as "progress_read". The screen observes that notification on the main thread,
// moves its bar and, at 100, shows its done controls; the done action ends the
// program. A removal that fails ends the program with its status; one that succeeds
// leaves the end to the done action or the window.
class ProgressViewController
{
public:
    static constexpr Core::StringView kNotificationName = "progress_read";
    static constexpr Core::StringView kSender = "ProgressViewController";
    static constexpr Core::StringView kValueKey = "progress_value";

    explicit ProgressViewController(ScreenController& window) : window(window) {}
    ProgressViewController(const ProgressViewController&) = delete;
    ProgressViewController& operator=(const ProgressViewController&) = delete;
    // Stops the polling and waits for both threads: for the removal, until the script
    // has ended.
    ~ProgressViewController();

    struct Outlets
    {
        ProgressIndicator progressbar;
        Button done_switch;
        TextField done_text;
        // The request for administrator rights, once it is made.
        TextField admin_prompt;
    } outlets;

    // The last percentage that arrived. Main thread.
    double progressValue = 0;
    // Ends the polling at its next step; set on the main thread.
    std::atomic<bool> cancel_check{false};

    void viewDidLoad();
    void viewDidAppear();
    // Starts the polling thread; once per screen.
    void runProgressBar();

    // The "progress_read" handler; main thread.
    void update_progressbar(const Notification& notification);
    void done_switch();

    bool isPolling() const { return polling.load(); }
    // How the removal ended; nothing when it still runs after the limit.
    std::optional<RemovalResult> waitForRemoval(std::chrono::milliseconds limit);

private:
    void startRemoval();
    void poll(double value);
    // False when the polling must stop instead.
    bool waitOneInterval();
    void cancelPolling();

    ScreenController& window;
    std::chrono::system_clock::time_point runStarted;
    NotificationCenter::Token observer = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::optional<RemovalResult> removalResult;
    std::atomic<bool> polling{false};

    std::thread removal;
    std::thread poller;
};

} // namespace Quelmarsh::Wendrake
