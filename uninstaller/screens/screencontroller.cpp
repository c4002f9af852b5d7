/*
 * Creates the screens as the flow reaches them and carries jobs from other threads to the main
 * one. The welcome screen exists from construction; performSegue makes and loads the other two
 * when their segue is taken.
 */
#include "uninstaller/screens/screencontroller.h"

#include <algorithm>
#include <stdexcept>

namespace Quelmarsh::Wendrake
{

ScreenController::ScreenController(AppDelegate& delegate, Application& application, RemovalSettings removal,
                                   Model::IJobQueue& mainQueue)
    : appDelegate(delegate), app(application), removal(std::move(removal)), mainQueue(mainQueue),
      welcomeScreen(std::make_unique<ViewController>(*this))
{
}

ScreenController::~ScreenController() = default;

void ScreenController::onMainThread(std::function<void()> job)
{
    // The queued job holds only a weak reference to alive, so it does not prolong the controller's
    // life and is skipped once the controller is destroyed.
    mainQueue.post(
        [guard = std::weak_ptr<int>(alive), job = std::move(job)]
        {
            if (guard.lock()) job();
        });
}

void ScreenController::launch()
{
    appDelegate.applicationDidFinishLaunching(app);
    welcomeScreen->viewDidLoad();
    welcomeScreen->viewWillAppear();
}

void ScreenController::performSegue(Core::StringView identifier, Screen sender)
{
    // Identifier and source must both match: "dependency_to_progress" asked for from the welcome
    // screen throws.
    const auto segue =
        std::find_if(kSegues.begin(), kSegues.end(),
                     [&](const Segue& candidate)
                     { return candidate.identifier == identifier && candidate.source == sender; });
    if (segue == kSegues.end())
        throw std::logic_error("no segue \"" + Core::String(identifier) + "\" from this screen");

    if (sender == Screen::kWelcome) welcomeScreen->prepare(*segue);
    shown = segue->destination;
    if (segue->destination == Screen::kDependency)
    {
        dependencyScreen = std::make_unique<DependencyViewController>(*this);
        dependencyScreen->viewDidLoad();
    }
    else
    {
        progressScreen = std::make_unique<ProgressViewController>(*this);
        progressScreen->viewDidLoad();
        // Starts the poller, which needs the start time that viewDidLoad has just set.
        progressScreen->viewDidAppear();
    }
}

} // namespace Quelmarsh::Wendrake
