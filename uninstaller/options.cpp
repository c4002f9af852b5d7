/*
 * Turns the command line into options in one pass and gives up at the first argument it cannot
 * use.
 */
#include "uninstaller/options.h"

namespace Quelmarsh::Wendrake
{

std::optional<Options> Options::parse(const std::vector<Core::String>& arguments)
{
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index)
    {
        // The word after "--resources" is taken as it stands: "--resources --text" names a folder
        // "--text" and leaves text false.
        if (arguments[index] == "--text")
            options.text = true;
        else if (arguments[index] == "--resources" && index + 1 < arguments.size() &&
                 !arguments[index + 1].empty())
            options.resourceFolder = arguments[++index];
        else
            return std::nullopt;
    }
    return options;
}

} // namespace Quelmarsh::Wendrake
