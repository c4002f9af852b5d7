#pragma once

#include <string>
#include <vector>

// Starting other programs: always with an argument vector, never through a shell.
namespace Quelmarsh::System::Platform
{

class IProgramStarter
{
public:
    virtual ~IProgramStarter() = default;
    // arguments[0] is the program: a path when it holds '/', else looked up in PATH.
    // True when the program started; it runs on alone.
    virtual bool start(const std::vector<std::string>& arguments) = 0;
};

IProgramStarter& programStarter();
// Replaces the starter (null restores the system's) and answers the one before;
// tests see the argument vector without starting anything.
IProgramStarter* setProgramStarter(IProgramStarter* starter);

} // namespace Quelmarsh::System::Platform
