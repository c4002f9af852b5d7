/*
 * Prints the host time elapsed since a stored start; print leaves that start alone, so repeated
 * prints show growing totals.
 */
#include "base/stopwatch.h"

#include "base/hosttime.h"

namespace Quelmarsh
{

Stopwatch::Stopwatch() : startNanos(getHostTimeNanos()) {}

void Stopwatch::print(const char8* label)
{
    endNanos = getHostTimeNanos();
    printElapsedLine(stdout, label, startNanos, endNanos);
}

void Stopwatch::printAndRestart(const char8* label)
{
    print(label);
    // A fresh reading keeps the printing time out of the next measurement.
    startNanos = getHostTimeNanos();
}

void printElapsedLine(std::FILE* out, const char8* label, uint64 startNanos, uint64 endNanos)
{
    std::fprintf(out, "%s", label ? label : "");
    std::fprintf(out, ": %f ms \n", static_cast<double>(endNanos - startNanos) / 1000000.0);
}

} // namespace Quelmarsh
