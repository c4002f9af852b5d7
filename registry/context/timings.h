#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::ServiceRegistry
{

// How long the registry waits, in steps of `stepMs`. One process-wide set, read at each
// wait; tests shorten it before they run a procedure.
struct Timings
{
    int32 stepMs = 100;
    // Opening an existing document.
    int32 openAttempts = 10;
    int32 createPasses = 5;
    // Taking the running document's lock (15 s).
    int32 lockTries = 150;
    // Hanging up a process of the service that no record names (5 s).
    int32 hangUpTries = 50;
    // Waiting for a process that announced its shutdown to go (15 s).
    int32 shutdownWaits = 150;
};

Timings& timings();

// Sleeps one step.
void sleepStep();

} // namespace Quelmarsh::ServiceRegistry
