#pragma once

#include "core/model/iqueueworker.h"
#include "system/threading/jobqueue.h"
#include "uninstaller/screens/screencontroller.h"

#include <gtk/gtk.h>
#include <optional>

namespace Quelmarsh::Wendrake
{

// The screens in one GTK window: a stack of three pages, "welcome" (the welcome and
// goodbye texts, confirm with the keyboard focus, cancel), "dependency" (the two
// texts, uninstall anyway, cancel) and "progress" (the bar, the line of the request
// for administrator rights, the done text and button), titled with the configured
// title. Widgets are touched on the GTK main loop only: jobs from other threads reach
// it through g_idle_add, and after each batch of jobs or each button the widgets are
// brought in line with the screens. Closing the window or SIGTERM ends the program
// with 0.
class WindowFrontEnd final : private Model::IQueueWorker
{
public:
    static constexpr Core::StringView kClassName = "WindowFrontEnd";
    static constexpr Core::StringView kDoneText = "The removal is complete.";

    // Whether DISPLAY or WAYLAND_DISPLAY names a display.
    static bool displayNamed();
    // Connects GTK to the display; false when it cannot. Once, on the main thread.
    static bool open();

    WindowFrontEnd() = default;
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // The queue of the main thread; it must outlive the screens that post to it.
    Model::IJobQueue& mainQueue() { return queue; }

    // Shows the window and runs the main loop until the program ends; answers its exit
    // status.
    int run(ScreenController& window);

    // What run does before its loop: launches the screens and shows the window.
    void show(ScreenController& window);

    struct Widgets
    {
        GtkWidget* window = nullptr;
        GtkWidget* pages = nullptr;
        GtkWidget* welcomeText = nullptr;
        GtkWidget* goodbyeText = nullptr;
        GtkWidget* confirm = nullptr;
        GtkWidget* cancel = nullptr;
        GtkWidget* stillRequired = nullptr;
        GtkWidget* reinstallText = nullptr;
        GtkWidget* uninstallAnyway = nullptr;
        GtkWidget* cancelDependency = nullptr;
        GtkWidget* bar = nullptr;
        GtkWidget* adminPrompt = nullptr;
        GtkWidget* doneText = nullptr;
        GtkWidget* done = nullptr;
    };
    const Widgets& widgets() const { return parts; }

private:
    void wake() override;
    bool canRunNow() override { return false; }

    void build(const Core::String& title);
    // The widgets as the screens' outlets say.
    void render();
    void showPage(Screen screen);

    static gboolean drain(gpointer self);
    static gboolean quit(gpointer self);
    static gboolean terminateGently(gpointer self);

    ScreenController* screens = nullptr;
    GMainLoop* loop = nullptr;
    Widgets parts;
    std::optional<Screen> pageShown;
    Threading::JobQueue queue{this};
};

} // namespace Quelmarsh::Wendrake
