#pragma once

#include <string>
#include <string_view>

namespace Quelmarsh::Zentrome
{

// The server program's five switches, all off until an argument names one.
struct ServerOptions
{
    bool userMode = false;
    bool standalone = false;
    bool keepRunning = false;
    bool registerService = false;
    bool testPerformance = false;
};

// Sets the switch the argument names. Only the exact text counts: same length, same
// bytes, same case; "--keeprunning=1" or "-keeprunning" set nothing. False when the
// argument is no switch.
bool matchServerOption(ServerOptions& options, std::string_view argument);

// The path a registration records for the executable: backslashes become '/', and an
// executable in "<name>.app/Contents/MacOS/" is registered as its application folder
// "<name>.app". Any other path stays as it is.
std::string registrationPath(std::string executable);

} // namespace Quelmarsh::Zentrome
