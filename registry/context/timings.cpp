/*
 * Holds the single set of wait values, built on first use, and sleeps by its current step.
 */
#include "registry/context/timings.h"

#include <chrono>
#include <thread>

namespace Quelmarsh::ServiceRegistry
{

Timings& timings()
{
    static Timings values;
    return values;
}

void sleepStep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(timings().stepMs));
}

} // namespace Quelmarsh::ServiceRegistry
