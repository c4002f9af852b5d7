#pragma once

#include "core/string.h"
#include "core/uniquefunction.h"
#include "ipc/transport/imessageendpoint.h"
#include "system/threading/thread.h"

#include <memory>

namespace Quelmarsh::IPC
{

// A thread that blocks on one endpoint's receive, delivering message after message
// until a receive fails (a time-out, an error, a closed endpoint or an empty message).
class ReceiverLoop
{
public:
    using Callback = Core::UniqueFunction<void()>;

    // Starts the thread at once; without a name it is "IPC Receiver Loop". When the
    // thread cannot be made the loop stays idle with its endpoint.
    explicit ReceiverLoop(std::unique_ptr<IMessageEndpoint> endpoint, Core::String name = {},
                          Callback onStart = {}, Callback onExit = {});
    // Stops.
    ~ReceiverLoop();
    ReceiverLoop(const ReceiverLoop&) = delete;
    ReceiverLoop& operator=(const ReceiverLoop&) = delete;

    // Closes the endpoint, which ends a waiting receive, joins the thread and releases
    // the endpoint. Must not run on the loop's thread.
    void stop();
    // Whether a thread was started and not yet stopped.
    bool isStarted() const { return thread != nullptr; }

private:
    std::unique_ptr<IMessageEndpoint> endpoint;
    std::unique_ptr<Threading::Thread> thread;
};

} // namespace Quelmarsh::IPC
