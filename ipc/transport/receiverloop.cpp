/*
 * Runs an endpoint's receive over and over on a thread of its own, until a receive fails or stop
 * closes the endpoint.
 */
#include "ipc/transport/receiverloop.h"

#include "system/threading/thread.h"

namespace Quelmarsh::IPC
{

ReceiverLoop::ReceiverLoop(std::unique_ptr<IMessageEndpoint> endpointToServe, Core::String name,
                           Callback onStart, Callback onExit)
    : endpoint(std::move(endpointToServe))
{
    if (name.empty()) name = "IPC Receiver Loop";
    // A plain pointer is enough: stop joins the thread before it releases the endpoint.
    IMessageEndpoint* served = endpoint.get();
    Model::Job job = [served, onStart = std::move(onStart), onExit = std::move(onExit)]() mutable
    {
        if (onStart) onStart();
        while (served && served->receive(false))
        {
        }
        if (onExit) onExit();
    };
    thread = Threading::Thread::create(name.data(), name.size(), std::move(job));
    if (thread) thread->start();
}

ReceiverLoop::~ReceiverLoop()
{
    stop();
}

void ReceiverLoop::stop()
{
    // Closing comes first, or the join could wait for ever on a blocked receive.
    if (endpoint) endpoint->close();
    if (thread) thread->join();
    thread.reset();
    endpoint.reset();
}

} // namespace Quelmarsh::IPC
