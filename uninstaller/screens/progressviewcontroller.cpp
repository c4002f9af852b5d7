#include "uninstaller/screens/progressviewcontroller.h"

#include "uninstaller/screens/screencontroller.h"

namespace Quelmarsh::Wendrake
{

ProgressViewController::~ProgressViewController()
{
    if (removal.joinable()) removal.join();
}

void ProgressViewController::viewDidLoad()
{
    AppDelegate& delegate = window.delegate();
    const RemovalSettings& settings = window.removalSettings();
    RemovalCommand command =
        RemovalCommand::fromConfig(delegate.read_config(), delegate.locations(), settings);
    removal =
        std::thread([command = std::move(command), launcher = Platform::PrivilegedLauncher(settings.helper),
                     &log = delegate.log(), &application = window.application()]
                    { application.terminate(runRemoval(command, launcher, log)); });
}

} // namespace Quelmarsh::Wendrake
