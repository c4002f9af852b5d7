/*
 * Drives the real GTK window on an X display and checks what its widgets show. The fixture joins a
 * temporary world, a recording helper and the screens; its tests click buttons, post notifications
 * or send events, then read the widgets and the termination status. Effects that come through the
 * main loop are awaited with iterateUntil, those of a click can be read at once. The last test
 * starts the built program as a process of its own and watches it through its output, its window
 * title and its exit status.
 */
#include "uninstaller/mainqueue.h"
#include "uninstaller/tests/uninstaller_testsupport.h"
#include "uninstaller/window/tests/xdisplay.h"
#include "uninstaller/window/windowfrontend.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::readFile;
using Testing::RecordingHelper;
using Testing::TemporaryFolder;
using Testing::UninstallerWorld;
using namespace std::chrono_literals;

// An upper bound only: the waits end as soon as their condition holds.
constexpr auto kPatience = 60s;

// GTK without the desktop's services that a bare X server lacks.
void quietDesktop()
{
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
}

// Runs the main loop until the condition holds; false when the patience ran out.
template <class Condition>
bool iterateUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Wakes the blocking iteration now and then, so that the deadline is looked at.
    const guint ticker = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Looked at before the first iteration, so a condition that already holds needs no event.
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline)
    {
        // TRUE lets the iteration block until a source is ready, which the ticker limits to about
        // 20 ms.
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(ticker);
    return held;
}

Core::String labelText(GtkWidget* label)
{
    return gtk_label_get_text(GTK_LABEL(label));
}

class WindowScreens : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // GTK has to find these variables when it starts, so they are set before open.
        quietDesktop();
        ASSERT_TRUE(WindowFrontEnd::open());
    }

    WindowScreens()
    {
        world.resource("uninstaller.conf",
                       "title: Synth Remover\nproduct_name: My Synth\ngood_bye_text: Bye now\n"
                       "worklist: work.txt\nown_dependencies: MySynth.dependencies\n");
        world.resource("work.txt", "PKG ID: a\n");
        world.script("exit 0\n");
    }

    // Call it once in a test, as show builds a new window and loop each time. It returns when the
    // window is mapped, which takes some turns of the main loop.
    const WindowFrontEnd::Widgets& shown()
    {
        frontEnd.show(window);
        const WindowFrontEnd::Widgets& widgets = frontEnd.widgets();
        EXPECT_TRUE(iterateUntil([&] { return gtk_widget_get_mapped(widgets.window); }));
        return widgets;
    }

    Core::String page() const
    {
        const char* name = gtk_stack_get_visible_child_name(GTK_STACK(frontEnd.widgets().pages));
        return name ? name : "";
    }

    // The order matters: window uses the members above it, so it comes last and is destroyed
    // first. The front end's destructor counts on the screens being gone.
    UninstallerWorld world;
    RecordingHelper helper{0, "removed"};
    Application application{Core::String(WindowFrontEnd::kClassName)};
    WindowFrontEnd frontEnd;
    // Polls only when told: the tests post the progress themselves.
    ScreenController window{world.delegate, application,
                            Testing::removalSettings(helper.path, std::chrono::hours(1)),
                            frontEnd.mainQueue()};
};

TEST_F(WindowScreens, OpensOnTheWelcomePage)
{
    const WindowFrontEnd::Widgets& widgets = shown();
    EXPECT_EQ(page(), "welcome");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widgets.window)), "Synth Remover");
    EXPECT_EQ(labelText(widgets.welcomeText), "This will remove Quelmarsh My Synth ");
    EXPECT_EQ(labelText(widgets.goodbyeText), "Bye now");
    // The focus comes from showPage, which grabs it when the screens name the confirm button as
    // first responder.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(widgets.window)), widgets.confirm);
    EXPECT_EQ(world.output(), "WindowFrontEnd\n");
}

TEST_F(WindowScreens, TheProgressPageFollowsTheNotifications)
{
    const WindowFrontEnd::Widgets& widgets = shown();
    // This emits "clicked" directly, and the handler renders before it returns, so the page can be
    // checked without running the loop.
    gtk_button_clicked(GTK_BUTTON(widgets.confirm));
    EXPECT_EQ(page(), "progress");
    EXPECT_FALSE(gtk_widget_get_visible(widgets.done));
    EXPECT_FALSE(gtk_widget_get_visible(widgets.doneText));
    // The request for administrator rights shows once the launcher makes it.
    EXPECT_TRUE(iterateUntil([&] { return gtk_widget_get_visible(widgets.adminPrompt); }));
    EXPECT_EQ(labelText(widgets.adminPrompt), kAdminPrompt);

    const auto progress = [&](double value)
    {
        window.notifications().post({"progress_read", "ProgressViewController",
                                     std::map<Core::String, double>{{"progress_value", value}}});
    };
    const auto fraction = [&] { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widgets.bar)); };
    progress(55);
    // The expected values fit a range of 0 to 100: 55 / 100 is the same double as the literal
    // 0.55, so the exact comparison holds.
    EXPECT_TRUE(iterateUntil([&] { return fraction() == 0.55; })) << fraction();
    EXPECT_FALSE(gtk_widget_get_visible(widgets.done));
    progress(120);
    EXPECT_TRUE(iterateUntil([&] { return gtk_widget_get_visible(widgets.done); }));
    // 120 / 100 would be 1.2; render clamps it to 1.
    EXPECT_EQ(fraction(), 1.0);
    EXPECT_TRUE(gtk_widget_get_visible(widgets.doneText));
    EXPECT_EQ(labelText(widgets.doneText), WindowFrontEnd::kDoneText);

    gtk_button_clicked(GTK_BUTTON(widgets.done));
    EXPECT_EQ(application.terminationStatus(), 0);
}

TEST_F(WindowScreens, TheDependencyPageListsTheDependents)
{
    // Written before the window is shown, so it is there when the screens launch and when the
    // click chooses the page.
    world.dependencyFile("Alpha.dependencies", "a\n");
    const WindowFrontEnd::Widgets& widgets = shown();
    gtk_button_clicked(GTK_BUTTON(widgets.confirm));
    EXPECT_EQ(page(), "dependency");
    // The program is listed by its file name without the ".dependencies" ending.
    EXPECT_EQ(labelText(widgets.stillRequired),
              "Some files are still required by the following Programs: \n Alpha ");
    EXPECT_EQ(
        labelText(widgets.reinstallText),
        "Files required by the apps listed above will stay. Only files used by My Synth exclusively will "
        "be removed.");
    gtk_button_clicked(GTK_BUTTON(widgets.cancelDependency));
    EXPECT_EQ(application.terminationStatus(), 0);
    // The helper writes its argument file as its first step, so a missing file means that
    // cancelling started no removal.
    EXPECT_FALSE(helper.ran());
}

TEST_F(WindowScreens, ClosingTheWindowEndsTheProgramWithZero)
{
    const WindowFrontEnd::Widgets& widgets = shown();
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
    // otherwise the widget would lose its window.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widgets.window)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    EXPECT_EQ(application.terminationStatus(), 0);
    // The delete-event handler returns TRUE, which keeps GTK from destroying the window.
    EXPECT_TRUE(gtk_widget_get_visible(widgets.window));
}

TEST(WindowProgram, ShowsItsWindowAndEndsWithZeroOnSigterm)
{
    UninstallerWorld world;
    world.resource("uninstaller.conf", "title: Synth Remover\nproduct_name: My Synth\n");
    TemporaryFolder files;
    const std::string output = files / "output";

    // These three come first and are left out of the copy below, so that no name occurs twice.
    std::vector<std::string> environment = {"HOME=" + world.home, "NO_AT_BRIDGE=1",
                                            "GSETTINGS_BACKEND=memory"};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string_view text(*entry);
        if (!text.starts_with("HOME=") && !text.starts_with("NO_AT_BRIDGE=") &&
            !text.starts_with("GSETTINGS_BACKEND="))
            environment.emplace_back(text);
    }
    // Filled only once environment is complete: a growing vector moves its strings and would leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = WENDRAKE_PROGRAM, option = "--resources", folder = world.resources;
    char* argv[] = {program.data(), option.data(), folder.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    Testing::XDisplay display;
    ASSERT_TRUE(display.isOpen());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool launched = false, visible = false;
    while (!(launched && visible) && std::chrono::steady_clock::now() < deadline)
    {
        // The program writes this line before it shows the window, so the loop waits for both
        // signs.
        launched = readFile(output).starts_with("WindowFrontEnd\n");
        visible = display.showsWindowTitled("Synth Remover");
        if (!(launched && visible)) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(launched) << readFile(output);
    EXPECT_TRUE(visible);

    ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR)
    {
    }
    // A process killed by the signal's default action would fail here; a zero status shows that
    // the program ended through its own loop.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(output), "WindowFrontEnd\n");
}

} // namespace
} // namespace Quelmarsh::Wendrake
