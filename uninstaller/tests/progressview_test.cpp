/*
 * Drives the progress screen from the confirmed removal to the done action, with a recording
 * helper in place of the real removal. Polling turns the progress file into "progress_read"
 * notifications, and the screen answers them by moving its bar and, from 100 on, showing the done
 * controls. Jobs for the main thread run only while a test drains the queue, so checks on the
 * screen come after a drain. A short interval lets some tests watch the polling itself, while an
 * hour's interval lets others post values by hand.
 */
#include "uninstaller/mainqueue.h"
#include "uninstaller/progressfile.h"
#include "uninstaller/screens/screencontroller.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::RecordingHelper;
using Testing::UninstallerWorld;
using namespace std::chrono_literals;

// An upper limit for a run that hangs; the waits end earlier once their condition holds.
constexpr auto kPatience = 60s;

using Testing::occurrences;

// The progress screen of a removal that goes to a recording helper, with the test's
// thread as the main thread.
class ProgressScreen : public ::testing::Test
{
protected:
    // The body runs after window has been built, so these files exist only from then on. They have
    // to be in place before launch() and the confirmation in open().
    explicit ProgressScreen(std::chrono::milliseconds interval) : interval(interval)
    {
        world.resource("uninstaller.conf", "worklist: work.txt\nown_dependencies: MySynth.dependencies\n");
        world.resource("work.txt", "PKG ID: a\n");
        world.script("exit 0\n");
    }

    // Confirms on the welcome screen (nothing depends on the product) and waits for the
    // removal, so that only the progress display still writes.
    ProgressViewController& open()
    {
        window.launch();
        window.welcome().confirm_uninstall_button();
        // The pointer is dereferenced at once, so confirming must have opened the progress screen
        // before it returns. With a dependent product the warning would come first and this would
        // not hold.
        ProgressViewController& screen = *window.progress();
        EXPECT_TRUE(screen.waitForRemoval(kPatience));
        return screen;
    }

    // Runs the main thread's jobs until the condition holds; false when the patience ran
    // out.
    template <class Condition>
    bool drainUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The condition is tested before the deadline, so a change made by the last job still
        // counts.
        while (!condition())
        {
            // The cast drops fractions, so less than a millisecond left counts as time run out.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            // Some conditions change without a job: look again now and then.
            mainQueue.runPending(std::min(left, 10ms));
        }
        return true;
    }

    // Passing nullopt posts a notification without any user info. The queue is run before
    // returning, so the caller can check the screen straight away.
    void post(std::optional<std::map<Core::String, double>> userInfo)
    {
        window.notifications().post({"progress_read", "someone", std::move(userInfo)});
        mainQueue.runPending(kPatience);
    }

    // Members are built from top to bottom and window uses the ones above it, so it must stay
    // last. It is then also destroyed first, while they still exist.
    std::chrono::milliseconds interval;
    UninstallerWorld world;
    RecordingHelper helper{0};
    Application application{"TerminalFrontEnd"};
    WaitingMainQueue mainQueue;
    ScreenController window{world.delegate, application, Testing::removalSettings(helper.path, interval),
                            mainQueue.jobs()};
};

class Polling : public ProgressScreen
{
protected:
    Polling() : ProgressScreen(30ms) {}
};

TEST_F(Polling, PostsEachValueUntilTheFirstOfAHundred)
{
    std::vector<double> posted;
    std::chrono::steady_clock::duration firstAfter{};
    // Both the clock and the observer are set up before the screen opens. No early post is missed,
    // and the measured delay can only come out too long, so a slow machine cannot make the check
    // against the interval fail.
    const auto appeared = std::chrono::steady_clock::now();
    window.notifications().addObserver("progress_read",
                                       [&](const Notification& notification)
                                       {
                                           if (posted.empty())
                                               firstAfter = std::chrono::steady_clock::now() - appeared;
                                           posted.push_back(notification.userInfo->at("progress_value"));
                                       });
    ProgressViewController& screen = open();
    EXPECT_TRUE(screen.outlets.done_switch.hidden);
    EXPECT_TRUE(screen.outlets.done_text.hidden);

    for (double value : {10.0, 55.0, 100.0})
    {
        world.writeHome(kProgressFileName, "0%\n" + percentageText(value) + "%\n");
        // Each value must be seen before the next is written, or a poll could miss one. The
        // assertion stops the test at the first value that never arrives.
        ASSERT_TRUE(drainUntil([&] { return !posted.empty() && posted.back() == value; })) << value;
    }
    ASSERT_TRUE(drainUntil([&] { return !screen.isPolling(); }));
    // Runs what is still queued without waiting, so that a post after the hundred would show up in
    // the checks below.
    mainQueue.runPending(0ms);

    EXPECT_GE(firstAfter, interval);
    // Nothing after the hundred; before it, the values in the order they were written.
    std::vector<double> distinct;
    // Polls before the first write read 0, and a value is posted again while the file stays the
    // same. For example 0, 0, 10, 10, 55, 100 shrinks to 10, 55, 100.
    for (double value : posted)
        if (value != 0 && (distinct.empty() || distinct.back() != value)) distinct.push_back(value);
    EXPECT_EQ(distinct, (std::vector<double>{10, 55, 100}));
    EXPECT_EQ(posted.back(), 100);
    EXPECT_EQ(screen.progressValue, 100);
    EXPECT_EQ(screen.outlets.progressbar.value, 100);
    EXPECT_FALSE(screen.outlets.done_switch.hidden);
    EXPECT_FALSE(screen.outlets.done_text.hidden);

    const std::string output = world.output();
    EXPECT_EQ(occurrences(output, "progress done, closing the progressbar\n"), 1u);
    // Reaching a hundred ends the polling by itself, which must not be logged as a cancel. The
    // program lives on until the done action.
    EXPECT_EQ(output.find("received cancel button"), std::string::npos);
    EXPECT_FALSE(application.terminationStatus());
}

TEST_F(Polling, ALeftoverHundredDoesNotEndThePolling)
{
    // An hour-old file is older than the removal that open() starts, so its 100 has to be read as
    // 0.
    world.writeHome(kProgressFileName, "100%\n");
    std::filesystem::last_write_time(world.home + "/" + std::string(kProgressFileName),
                                     std::filesystem::file_time_type::clock::now() - 1h);
    std::vector<double> posted;
    window.notifications().addObserver("progress_read", [&](const Notification& notification)
                                       { posted.push_back(notification.userInfo->at("progress_value")); });
    ProgressViewController& screen = open();
    // Two posts are needed: the second shows that polling went on after the old file was read.
    ASSERT_TRUE(drainUntil([&] { return posted.size() >= 2; }));
    EXPECT_TRUE(screen.isPolling());
    EXPECT_EQ(posted[0], 0);
    EXPECT_EQ(posted[1], 0);
    EXPECT_TRUE(screen.outlets.done_switch.hidden);

    // The file is never rewritten, so only the cancel flag ends this polling.
    screen.cancel_check = true;
    ASSERT_TRUE(drainUntil([&] { return !screen.isPolling(); }));
    EXPECT_GE(occurrences(world.output(),
                          "\nThe progressfile was last written before this removal started; reading 0\n"),
              2u);
}

TEST_F(Polling, ACancelWhileTheProgramLivesOnIsWritten)
{
    ProgressViewController& screen = open();
    screen.cancel_check = true;
    ASSERT_TRUE(drainUntil([&] { return !screen.isPolling(); }));
    EXPECT_TRUE(world.output().ends_with("received cancel button\n"));
}

class ProgressHandler : public ProgressScreen
{
protected:
    // The screen's own polling stays out of the way.
    ProgressHandler() : ProgressScreen(std::chrono::hours(1)) {}
};

TEST_F(ProgressHandler, MovesTheBarForPositiveValuesAndShowsDoneFromAHundred)
{
    ProgressViewController& screen = open();
    // Discards the text from opening the screen, so the later comparison sees only what the
    // handler writes.
    world.output();
    struct Step
    {
        std::optional<std::map<Core::String, double>> userInfo;
        double progressValue;
        double bar;
        bool done;
    };
    using Values = std::map<Core::String, double>;
    // Each step builds on the one before. The progress value takes whatever number is posted, but
    // the bar moves only for positive ones: after 50, posting 0 and then -5 leaves it at 50.
    // Without the "progress_value" key, or without user info, both keep their values.
    const Step steps[] = {
        {Values{{"progress_value", 50}}, 50, 50, false},
        {Values{{"progress_value", 0}}, 0, 50, false},
        {Values{{"progress_value", -5}}, -5, 50, false},
        {Values{{"other", 70}}, -5, 50, false},
        {std::nullopt, -5, 50, false},
        {Values{{"progress_value", 100}}, 100, 100, true},
        {Values{{"progress_value", 120}}, 120, 120, true},
    };
    for (const Step& step : steps)
    {
        post(step.userInfo);
        EXPECT_EQ(screen.progressValue, step.progressValue) << step.progressValue;
        EXPECT_EQ(screen.outlets.progressbar.value, step.bar) << step.progressValue;
        EXPECT_EQ(screen.outlets.done_switch.hidden, !step.done) << step.progressValue;
        EXPECT_EQ(screen.outlets.done_text.hidden, !step.done) << step.progressValue;
    }
    EXPECT_EQ(world.output(),
              "progress done, closing the progressbar\nprogress done, closing the progressbar\n");

    // The done action ends the program with 0 and sets the cancel flag. The polling must notice
    // this within the patience instead of sleeping out its hour, and as the program is ending, no
    // cancel line is written.
    screen.done_switch();
    EXPECT_EQ(application.terminationStatus(), 0);
    EXPECT_TRUE(screen.cancel_check);
    ASSERT_TRUE(drainUntil([&] { return !screen.isPolling(); }));
    EXPECT_EQ(world.output(), "");
}

TEST_F(ProgressHandler, ShowsTheRequestForAdministratorRights)
{
    ProgressViewController& screen = open();
    EXPECT_TRUE(drainUntil([&] { return !screen.outlets.admin_prompt.text.empty(); }));
    EXPECT_EQ(screen.outlets.admin_prompt.text, kAdminPrompt);
}

TEST_F(ProgressHandler, AFailedRemovalEndsTheProgramWithItsStatus)
{
    // The fixture's helper succeeds, so a failure needs its own helper, application and window.
    // The helper's status 5 reaches the program as 1.
    RecordingHelper failing(5);
    Application other("TerminalFrontEnd");
    ScreenController failed(world.delegate, other, Testing::removalSettings(failing.path, interval),
                            mainQueue.jobs());
    failed.launch();
    failed.welcome().confirm_uninstall_button();
    EXPECT_EQ(other.waitForTermination(kPatience), 1);
}

} // namespace
} // namespace Quelmarsh::Wendrake
