/*
 * Formats one stamped line in a LogLineBuffer and prints it, flushing so that it is out before the
 * call returns.
 */
#include "framework/services/fconsolelogger.h"

#include "framework/services/loglinebuffer.h"

#include <cstdio>

namespace Quelmarsh
{

void FConsoleLogger::writeLocal(int64 timestamp, const char8* text)
{
    LogLineBuffer line;
    // Null text leaves just stamp and tab; a failed format prints an empty line.
    if (std::snprintf(line.text(), LogLineBuffer::size(), "%lld\t%s", static_cast<long long>(timestamp),
                      text ? text : "") < 0)
        line.text()[0] = '\0';
    std::printf("%s\n", line.text());
    std::fflush(stdout);
}

} // namespace Quelmarsh
