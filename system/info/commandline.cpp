#include "system/info/commandline.h"

#include "core/locator.h"
#include "system/info/utf8text.h"
#include "system/platform/sysinfo_linux.h"

#include <algorithm>

namespace Quelmarsh::System
{

const Core::String* CommandLineBase::find(const Core::String& text) const
{
    return std::find(begin(), end(), text);
}

MacCommandLine::MacCommandLine()
{
    for (const std::string& argument : Platform::processArguments())
        arguments.push_back(validUtf8OrEmpty(argument));
}

void installCommandLine()
{
    // Lives as long as the process: the slot keeps pointing at it.
    static auto* const provider = new Core::DefaultProvider<Model::ICommandLine, MacCommandLine>();
    Core::setProvider(*provider);
}

} // namespace Quelmarsh::System
