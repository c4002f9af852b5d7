/*
 * Shows the screens of a ScreenController in one GTK window and passes clicks, the closing of the
 * window and SIGTERM back to them. The screens hold the state: after an action or a drained queue,
 * render copies their outlets into the widgets. Queued work reaches the main loop through wake,
 * which adds an idle source. Ending goes through the Application, whose waker stops the loop; run
 * then hides the window and waits for the final status. GTK has to be started with open before
 * show builds anything.
 */
#include "uninstaller/window/windowfrontend.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <glib-unix.h>

namespace Quelmarsh::Wendrake
{

namespace
{

// The names under which build adds the pages and showPage finds them again, so both must take them
// from here.
constexpr const char* pageName(Screen screen)
{
    switch (screen)
    {
    case Screen::kWelcome:
        return "welcome";
    case Screen::kDependency:
        return "dependency";
    case Screen::kProgress:
        return "progress";
    }
    return "welcome";
}

// A variable that is set but empty counts as missing.
bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

GtkWidget* textLabel()
{
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

void setText(GtkWidget* label, const TextField& field)
{
    gtk_label_set_text(GTK_LABEL(label), field.text.c_str());
    gtk_widget_set_visible(label, !field.hidden);
}

// The button row is packed from the end, so it stays at the bottom however tall the texts grow.
GtkWidget* page(std::initializer_list<GtkWidget*> texts, std::initializer_list<GtkWidget*> buttons)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (GtkWidget* text : texts)
        gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
    GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(row), 6);
    for (GtkWidget* button : buttons)
        gtk_container_add(GTK_CONTAINER(row), button);
    gtk_box_pack_end(GTK_BOX(box), row, FALSE, FALSE, 0);
    return box;
}

} // namespace

bool WindowFrontEnd::displayNamed()
{
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

bool WindowFrontEnd::open()
{
    g_set_prgname("wendrake");
    // Gives false when no display can be opened, where gtk_init would end the program.
    return gtk_init_check(nullptr, nullptr);
}

WindowFrontEnd::~WindowFrontEnd()
{
    // The screens and their threads are gone by now: nothing queues another source.
    while (g_source_remove_by_user_data(this))
    {
    }
    if (parts.window) gtk_widget_destroy(parts.window);
    if (loop) g_main_loop_unref(loop);
}

int WindowFrontEnd::run(ScreenController& window)
{
    show(window);
    Application& application = window.application();
    // If the program was already ended during show, there is nothing left to loop for.
    if (!application.terminationStatus()) g_main_loop_run(loop);
    // The removal may still need a while to end: no window stays behind that no longer
    // answers.
    gtk_widget_hide(parts.window);
    // The loop no longer runs to send the hide request, and the wait below may block, so it is
    // flushed here.
    gdk_display_flush(gdk_display_get_default());
    return application.waitForTermination();
}

void WindowFrontEnd::show(ScreenController& window)
{
    screens = &window;
    loop = g_main_loop_new(nullptr, FALSE);
    // Before anything is shown, so that a SIGTERM from the moment of the launch line on
    // ends the program through the loop.
    g_unix_signal_add(SIGTERM, terminateGently, this);
    // g_idle_add may be called from any thread, so it does not matter where the termination comes
    // from.
    window.application().setTerminationWaker([this] { g_idle_add(quit, this); });

    // Comes before build and render, which read the title and the screens' outlets.
    window.launch();
    build(window.application().menuTitle());
    render();
    // Not gtk_widget_show_all, which would bring back the widgets that render has just hidden.
    gtk_widget_show(parts.window);
}

void WindowFrontEnd::build(const Core::String& title)
{
    parts.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(parts.window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(parts.window), 520, 280);
    gtk_container_set_border_width(GTK_CONTAINER(parts.window), 16);
    g_signal_connect(parts.window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean
                                {
                                    static_cast<WindowFrontEnd*>(self)->screens->application().terminate(0);
                                    // TRUE stops GTK's default handler from destroying the window,
                                    // whose widgets render still uses.
                                    return TRUE;
                                }),
                     this);

    parts.welcomeText = textLabel();
    parts.goodbyeText = textLabel();
    parts.confirm = gtk_button_new_with_label("Uninstall");
    parts.cancel = gtk_button_new_with_label("Cancel");
    parts.stillRequired = textLabel();
    parts.reinstallText = textLabel();
    parts.uninstallAnyway = gtk_button_new_with_label("Uninstall Anyway");
    parts.cancelDependency = gtk_button_new_with_label("Cancel");
    parts.bar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(parts.bar), TRUE);
    parts.adminPrompt = textLabel();
    parts.doneText = textLabel();
    parts.done = gtk_button_new_with_label("Done");

    parts.pages = gtk_stack_new();
    gtk_stack_add_named(GTK_STACK(parts.pages),
                        page({parts.welcomeText, parts.goodbyeText}, {parts.cancel, parts.confirm}),
                        pageName(Screen::kWelcome));
    gtk_stack_add_named(
        GTK_STACK(parts.pages),
        page({parts.stillRequired, parts.reinstallText}, {parts.cancelDependency, parts.uninstallAnyway}),
        pageName(Screen::kDependency));
    gtk_stack_add_named(GTK_STACK(parts.pages),
                        page({parts.bar, parts.adminPrompt, parts.doneText}, {parts.done}),
                        pageName(Screen::kProgress));
    gtk_container_add(GTK_CONTAINER(parts.window), parts.pages);
    // A stack can only switch to a child that is itself visible, so everything is shown once and
    // render then hides single widgets.
    gtk_widget_show_all(parts.pages);

    // Each button runs its screen's action, then the window follows the screens.
    struct Binding
    {
        GtkWidget* widget;
        void (*action)(ScreenController&);
    };
    const Binding bindings[] = {
        {parts.confirm, [](ScreenController& s) { s.welcome().confirm_uninstall_button(); }},
        {parts.cancel, [](ScreenController& s) { s.welcome().cancel_uninstall_button(); }},
        {parts.uninstallAnyway, [](ScreenController& s) { s.dependency()->uninstall_anyway_action(); }},
        {parts.cancelDependency, [](ScreenController& s) { s.dependency()->cancel_dep_view(); }},
        {parts.done, [](ScreenController& s) { s.progress()->done_switch(); }},
    };
    for (const Binding& binding : bindings)
    {
        // One handler without captures serves all the buttons, so each button carries its own
        // action. The function pointer itself is stored, as the bindings array ends with this
        // method.
        g_object_set_data(G_OBJECT(binding.widget), "wendrake-action",
                          reinterpret_cast<gpointer>(binding.action));
        g_signal_connect(binding.widget, "clicked",
                         G_CALLBACK(+[](GtkButton* widget, gpointer self)
                                    {
                                        auto* frontEnd = static_cast<WindowFrontEnd*>(self);
                                        auto action = reinterpret_cast<void (*)(ScreenController&)>(
                                            g_object_get_data(G_OBJECT(widget), "wendrake-action"));
                                        action(*frontEnd->screens);
                                        // Without this a page change made by the action would wait
                                        // for the next queued work to appear.
                                        frontEnd->render();
                                    }),
                         this);
    }
}

void WindowFrontEnd::render()
{
    ScreenController& window = *screens;
    const ViewController& welcome = window.welcome();
    setText(parts.welcomeText, welcome.outlets.welcome_textfield);
    setText(parts.goodbyeText, welcome.outlets.goodbye_message_field);
    gtk_widget_set_visible(parts.confirm, !welcome.outlets.confirm_uninstall_button.hidden);

    // The dependency and progress screens may not exist yet; their widgets are then left as they
    // are.
    if (const DependencyViewController* warning = window.dependency())
    {
        setText(parts.stillRequired, warning->outlets.txt_field_still_required);
        setText(parts.reinstallText, warning->outlets.reinstall_required_text);
    }
    if (const ProgressViewController* progress = window.progress())
    {
        const ProgressIndicator& bar = progress->outlets.progressbar;
        const double span = bar.maxValue - bar.minValue;
        // GTK takes fractions from 0 to 1, so 120 in a range of 0 to 100 gives 1.2 and is clamped
        // to 1. An empty range counts as full, which avoids a division by zero.
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(parts.bar),
                                      span > 0 ? std::clamp((bar.value - bar.minValue) / span, 0.0, 1.0)
                                               : 1.0);
        setText(parts.adminPrompt, progress->outlets.admin_prompt);
        // Overrules the visibility that setText has just set: the prompt shows exactly while it
        // has a text.
        gtk_widget_set_visible(parts.adminPrompt, !progress->outlets.admin_prompt.text.empty());
        // A copy, so that the fallback text does not get into the screen's own outlet; the hidden
        // flag is kept.
        TextField done = progress->outlets.done_text;
        if (done.text.empty()) done.text = Core::String(kDoneText);
        setText(parts.doneText, done);
        gtk_widget_set_visible(parts.done, !progress->outlets.done_switch.hidden);
    }
    // Last, so that a page is filled before it is switched to.
    showPage(window.current());
}

void WindowFrontEnd::showPage(Screen screen)
{
    const bool changed = pageShown != screen;
    pageShown = screen;
    gtk_stack_set_visible_child_name(GTK_STACK(parts.pages), pageName(screen));
    // Only on a change of page: render runs again for each drain and would otherwise pull the
    // focus back from another button.
    if (changed && screen == Screen::kWelcome &&
        screens->firstResponder() == &screens->welcome().outlets.confirm_uninstall_button)
        gtk_widget_grab_focus(parts.confirm);
}

void WindowFrontEnd::wake()
{
    // The queue is emptied later by the main loop, where the widgets may be touched. Several wakes
    // before that add several drains, and the later ones may find nothing left.
    g_idle_add(drain, this);
}

gboolean WindowFrontEnd::drain(gpointer self)
{
    auto* frontEnd = static_cast<WindowFrontEnd*>(self);
    frontEnd->queue.processAll();
    frontEnd->render();
    return G_SOURCE_REMOVE;
}

gboolean WindowFrontEnd::quit(gpointer self)
{
    g_main_loop_quit(static_cast<WindowFrontEnd*>(self)->loop);
    return G_SOURCE_REMOVE;
}

gboolean WindowFrontEnd::terminateGently(gpointer self)
{
    static_cast<WindowFrontEnd*>(self)->screens->application().terminate(0);
    // The source stays installed, so a second SIGTERM while the removal is still ending does not
    // fall back to the default action and kill the process.
    return G_SOURCE_CONTINUE;
}

} // namespace Quelmarsh::Wendrake
