#pragma once

#include "uninstaller/appdelegate.h"
#include "uninstaller/application.h"
#include "uninstaller/notificationcenter.h"
#include "uninstaller/removalrun.h"
#include "uninstaller/screens/dependencyviewcontroller.h"
#include "uninstaller/screens/progressviewcontroller.h"
#include "uninstaller/screens/viewcontroller.h"

#include <functional>
#include <memory>

namespace Quelmarsh::Wendrake
{

// The uninstaller's window without any drawing: its three screens with their texts
// and actions, and the flow between them. A front end renders the current screen,
// calls its actions and drains the main queue, after which it renders again; the
// screens end the program through the application. Everything but the removal and
// the polling threads runs on the main thread. The main queue outlives the controller.
class ScreenController
{
public:
    ScreenController(AppDelegate& delegate, Application& application, RemovalSettings removal,
                     Model::IJobQueue& mainQueue);
    ~ScreenController();

    // The program has started: the menu gets its title, the welcome screen loads and
    // appears.
    void launch();

    Screen current() const { return shown; }
    ViewController& welcome() { return *welcomeScreen; }
    // Null until its segue was taken.
    DependencyViewController* dependency() { return dependencyScreen.get(); }
    ProgressViewController* progress() { return progressScreen.get(); }

    // The screen's source asks for the next one; an identifier that does not lead away
    // from the sender is a fault of the caller.
    void performSegue(Core::StringView identifier, Screen sender);

    void makeFirstResponder(const Button* button) { responder = button; }
    const Button* firstResponder() const { return responder; }

    // Any thread: runs the job on the main thread, unless the controller is gone by then.
    void onMainThread(std::function<void()> job);
    NotificationCenter& notifications() { return center; }

    AppDelegate& delegate() { return appDelegate; }
    Application& application() { return app; }
    const RemovalSettings& removalSettings() const { return removal; }

private:
    AppDelegate& appDelegate;
    Application& app;
    RemovalSettings removal;
    Model::IJobQueue& mainQueue;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    NotificationCenter center{mainQueue};
    Screen shown = Screen::kWelcome;
    const Button* responder = nullptr;
    std::unique_ptr<ViewController> welcomeScreen;
    std::unique_ptr<DependencyViewController> dependencyScreen;
    std::unique_ptr<ProgressViewController> progressScreen;
};

} // namespace Quelmarsh::Wendrake
