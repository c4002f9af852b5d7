#include "uninstaller/options.h"
#include "uninstaller/terminal/terminalfrontend.h"

#include <iostream>

using namespace Quelmarsh;
using namespace Quelmarsh::Wendrake;

// Until the window front end exists, every run shows the terminal screens, with or
// without "--text".
int main(int argc, char** argv)
{
    const std::optional<Options> options = Options::parse(std::vector<Core::String>(argv + 1, argv + argc));
    if (!options)
    {
        std::cerr << kUsage << '\n';
        return 2;
    }

    LineLog log(std::cout);
    const Core::String resources =
        options->resourceFolder.empty() ? bundledResourceFolder() : options->resourceFolder;
    AppDelegate delegate(Locations{resources, sharedDependenciesFolder()}, log);
    Application application{Core::String(TerminalFrontEnd::kClassName)};
    ScreenController window(delegate, application, RemovalSettings{});
    TerminalFrontEnd terminal(std::cin, log);
    return terminal.run(window);
}
