#pragma once

#include "base/ftypes.h"

#include <cstdio>

namespace Quelmarsh
{

// Measures host time from its creation (or last restart) and prints it in milliseconds.
class Stopwatch
{
public:
    Stopwatch();

    // Writes "<label>: <ms> ms \n" to standard output.
    void print(const char8* label);
    void printAndRestart(const char8* label);

private:
    uint64 startNanos;
    uint64 endNanos = 0;
};

// The stopwatch's line: the label, then ": %f ms \n" with the elapsed milliseconds.
void printElapsedLine(std::FILE* out, const char8* label, uint64 startNanos, uint64 endNanos);

} // namespace Quelmarsh
