#pragma once

#include <atomic>

namespace Quelmarsh::Zentrome
{

class ZentromeContext;

// What the program owns for the server context's callbacks; it outlives the context.
struct ServerSwitches
{
    bool keepRunning = false;
    bool testPerformance = false;
    // Set by a client's connection, read by the count-down's steps.
    std::atomic<bool> cancelShutdown{false};
};

// Fills the context's six callbacks over the switches:
//   onLastClientDisconnected  starts the count-down unless askOnly or keepRunning;
//                             answers !keepRunning
//   onTerminationAnnouncement marks this process's registry record as shutting down
//   onClientConnected         cancels a count-down under way; true
//   onEnterShutDown           removes this process's record, holding the running
//                             document until the answered job runs
//   onRunSelfTest             whether "--testperformance" was given
//   countRunningHosts         drops the registry's records of clients whose host
//                             process has ended; how many are left
// Each logs through the context's logger.
void setContextCallbacks(ZentromeContext& context, ServerSwitches& switches);

} // namespace Quelmarsh::Zentrome
