/*
 * Runs the removal on one thread while a second thread reads the progress file, and carries each
 * reading to the main thread as a notification that moves the bar. The mutex guards stopping and
 * removalResult; the condition variable wakes both the poller's timed wait and waitForRemoval.
 * viewDidLoad has to come before viewDidAppear, because startRemoval sets the runStarted that the
 * poller reads without a lock.
 */
#include "uninstaller/screens/progressviewcontroller.h"

#include "uninstaller/platform/coarseclock.h"
#include "uninstaller/screens/screencontroller.h"

namespace Quelmarsh::Wendrake
{

ProgressViewController::~ProgressViewController()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // Both threads use the mutex, the condition variable and the window, so they must have ended
    // before the members go. Destroying a std::thread that is still joinable would also end the
    // process.
    if (poller.joinable()) poller.join();
    if (removal.joinable()) removal.join();
    // 0 means viewDidLoad has not registered the observer, so there is nothing to remove.
    if (observer != 0) window.notifications().removeObserver(observer);
}

void ProgressViewController::viewDidLoad()
{
    window.delegate().log().line("inside view did load");
    observer = window.notifications().addObserver(Core::String(kNotificationName),
                                                  [this](const Notification& notification)
                                                  { update_progressbar(notification); });
    outlets.done_switch.hidden = true;
    outlets.done_text.hidden = true;
    startRemoval();
}

void ProgressViewController::startRemoval()
{
    AppDelegate& delegate = window.delegate();
    const RemovalSettings& settings = window.removalSettings();
    RemovalCommand command =
        RemovalCommand::fromConfig(delegate.read_config(), delegate.locations(), settings);
    // Progress written before this moment belongs to an earlier run.
    runStarted = Platform::coarseRealTimeNow();
    removal = std::thread(
        [this, command = std::move(command), launcher = Platform::PrivilegedLauncher(settings.helper)]
        {
            // The callback may run on the removal thread, so it hands the text to the main thread,
            // where front ends read the outlets.
            const RemovalResult result = runRemoval(
                command, launcher, window.delegate().log(),
                [this]
                { window.onMainThread([this] { outlets.admin_prompt.text = Core::String(kAdminPrompt); }); });
            {
                std::lock_guard lock(mutex);
                removalResult = result;
            }
            // The result is stored before the waiters wake and before terminate is called, so
            // waitForRemoval can already answer it when the program is told to end.
            changed.notify_all();
            if (!result.succeeded) window.application().terminate(result.exitStatus);
        });
}

void ProgressViewController::viewDidAppear()
{
    // The bar draws itself on the front end's main loop; there is no animation thread
    // to switch to.
    runProgressBar();
}

void ProgressViewController::runProgressBar()
{
    // A finished thread stays joinable until it is joined, so a second call does nothing even
    // after the polling has ended.
    if (poller.joinable()) return;
    // Set before the thread starts; set afterwards, it could overwrite the false of a poller that
    // had already finished.
    polling = true;
    poller = std::thread(
        [this, from = progressValue]
        {
            poll(from);
            polling = false;
        });
}

void ProgressViewController::poll(double value)
{
    // Written as a negation so that a NaN ends the polling too.
    if (!(value < 100)) return;
    for (;;)
    {
        if (!waitOneInterval()) break;
        value = window.delegate().read_progressfile(runStarted);
        window.notifications().post({Core::String(kNotificationName), Core::String(kSender),
                                     std::map<Core::String, double>{{Core::String(kValueKey), value}}});
        // The value is posted before this test, so the handler still gets the final 100 that shows
        // the done controls.
        if (!(value < 100)) return;
    }
    // Reached only when a wait was cut short, by the destructor or by a cancel; reaching 100
    // returns above without a word.
    bool quietly = false;
    {
        std::lock_guard lock(mutex);
        quietly = stopping;
    }
    // A program that ends right after the cancel has nothing more to say.
    if (cancel_check && !quietly && !window.application().terminationStatus())
        window.delegate().log().line("received cancel button");
}

bool ProgressViewController::waitOneInterval()
{
    std::unique_lock lock(mutex);
    // wait_for answers the predicate: true when a stop was asked for, false when the interval
    // simply ran out, hence the negation.
    return !changed.wait_for(lock, window.removalSettings().progressInterval,
                             [this] { return stopping || cancel_check.load(); });
}

void ProgressViewController::cancelPolling()
{
    {
        // Under the lock, so that a poller about to wait cannot miss it.
        std::lock_guard lock(mutex);
        cancel_check = true;
    }
    changed.notify_all();
}

void ProgressViewController::update_progressbar(const Notification& notification)
{
    if (!notification.userInfo) return;
    const auto entry = notification.userInfo->find(Core::String(kValueKey));
    if (entry == notification.userInfo->end()) return;

    const double value = entry->second;
    progressValue = value;
    // A reading of 0 does not pull the bar back: after 55, a 0 leaves the bar at 55 while
    // progressValue becomes 0.
    if (value > 0) outlets.progressbar.value = value;
    if (value >= 100)
    {
        window.delegate().log().line("progress done, closing the progressbar");
        outlets.done_switch.hidden = false;
        outlets.done_text.hidden = false;
    }
}

void ProgressViewController::done_switch()
{
    // The end first: a poller that wakes on the cancel then knows the program is
    // ending and keeps quiet.
    window.application().terminate(0);
    cancelPolling();
}

std::optional<RemovalResult> ProgressViewController::waitForRemoval(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [this] { return removalResult.has_value(); });
    return removalResult;
}

} // namespace Quelmarsh::Wendrake
