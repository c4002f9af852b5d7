#pragma once

#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "core/uniquefunction.h"
#include "system/threading/thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Quelmarsh::Zentrome
{
struct ResultArgs;
}

namespace Quelmarsh::Obrinet
{

class Client;

// Fetches the server's messages for this client, one getMessage at a time, on its own
// thread "MediaMessagePuller", and hands each answer to the installed handler (the
// facade's). A call is never repeated before its answer arrived; the answer is waited
// for in steps of the time-out, so that stop returns within one step while a call
// waits. Empty answers make the thread back off: after n empty ones in a row it pauses
// min(n, 20) x 20 ms, a pause that stop ends at once; anything else resets n. The loop
// ends by itself once the connection reports the server gone; stop then only joins.
class MessagePuller final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    using Handler = Core::UniqueFunction<void(const Zentrome::ResultArgs& message)>;
    static constexpr uint64 kDefaultTimeoutMs = 100;
    static constexpr int32 kBackOffStepMs = 20;
    static constexpr int32 kBackOffSteps = 20;

    explicit MessagePuller(uint64 timeoutMs = kDefaultTimeoutMs);

    // Replaces the handler; waits while the old one handles a message. A message that
    // arrives while none is installed is dropped.
    void setHandler(Handler handler);
    // Takes a reference to the client (releasing an earlier one) and starts the thread.
    void initialize(Client* client);
    // Sets the stop flag and joins the thread; an answer still on its way is dropped.
    void stop();
    // Whether the loop has ended (stopped, or the server is gone).
    bool hasEnded() const { return ended; }

    // How the thread backs off in place of its pause; tests put in a clock of their own.
    // Set before initialize.
    using Sleep = std::function<void(int32 milliseconds)>;
    void setSleepForTests(Sleep sleep);

private:
    ~MessagePuller() override;

    void threadFunc();
    // Hands one answer to the handler under the handler's lock.
    void deliver(const Zentrome::ResultArgs& message);
    // Waits the back-off, or less when stop comes.
    void backOff(int32 milliseconds);

    std::mutex handlerLock;
    Handler handler; // under handlerLock
    IPtr<Client> client;
    std::atomic<bool> stopFlag{false};
    std::mutex stopMutex;
    std::condition_variable stopWake;
    std::atomic<bool> ended{false};
    const uint64 timeout;
    Sleep sleep; // empty: the pause that stop ends
    std::unique_ptr<Threading::Thread> thread;
};

} // namespace Quelmarsh::Obrinet
