/*
 * Chooses between window and terminal and runs the uninstaller to its exit status. The command
 * line is parsed first, then the product folder is checked, and only then are the log, the
 * delegate and a front end built. A wrong command line ends with 2, a missing product with 1;
 * otherwise the front end's run supplies the status.
 */
#include "uninstaller/options.h"
#include "uninstaller/productfolder.h"
#include "uninstaller/terminal/terminalfrontend.h"
#include "uninstaller/window/windowfrontend.h"

#include <iostream>

using namespace Quelmarsh;
using namespace Quelmarsh::Wendrake;

namespace
{

template <class FrontEnd>
int show(FrontEnd& frontEnd, AppDelegate& delegate)
{
    // Declared before the controller that is given it, so it is destroyed later.
    Application application{Core::String(FrontEnd::kClassName)};
    ScreenController window(delegate, application, RemovalSettings{}, frontEnd.mainQueue());
    return frontEnd.run(window);
}

} // namespace

// The window when there is a display and "--text" was not given, else the terminal;
// neither without a product to remove.
int main(int argc, char** argv)
{
    const std::optional<Options> options = Options::parse(std::vector<Core::String>(argv + 1, argv + argc));
    if (!options)
    {
        std::cerr << kUsage << '\n';
        return 2;
    }

    const Core::String resources =
        options->resourceFolder.empty() ? bundledResourceFolder() : options->resourceFolder;
    if (const std::optional<Core::String> missing = missingProduct(resources))
    {
        std::cerr << "wendrake: " << *missing << '\n';
        return 1;
    }

    LineLog log(std::cout);
    AppDelegate delegate(Locations{resources, sharedDependenciesFolder(), userHomeFolder()}, log);

    if (!options->text && WindowFrontEnd::displayNamed())
    {
        // A display can be named and still fail to open; control then falls through to the
        // terminal.
        if (WindowFrontEnd::open())
        {
            WindowFrontEnd window;
            return show(window, delegate);
        }
        log.line("Unable to open the display; showing the screens as text");
    }
    TerminalFrontEnd terminal(std::cin, log);
    return show(terminal, delegate);
}
