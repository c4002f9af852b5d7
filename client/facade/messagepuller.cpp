#include "client/facade/messagepuller.h"

#include "client/connection/client.h"
#include "remote/dataobjects.h"
#include "remote/rvarn.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Quelmarsh::Obrinet
{

namespace
{

constexpr const char* kThreadName = "MediaMessagePuller";

bool isEmpty(const Zentrome::ResultArgs& message)
{
    return message.flags == 0 && message.data.empty();
}

} // namespace

MessagePuller::MessagePuller(uint64 timeoutMs) : timeout(timeoutMs) {}

MessagePuller::~MessagePuller()
{
    // The thread uses this object: it must be gone first.
    stop();
    thread.reset();
    client = {};
    std::lock_guard guard(handlerLock);
    handler.reset();
}

void MessagePuller::setHandler(Handler replacement)
{
    Handler old;
    {
        std::lock_guard guard(handlerLock);
        old = std::exchange(handler, std::move(replacement));
    }
    // The old handler goes outside the lock: its captures may be heavy to destroy.
}

void MessagePuller::setSleepForTests(Sleep replacement)
{
    sleep = std::move(replacement);
}

void MessagePuller::initialize(Client* connection)
{
    stop(); // an earlier thread is joined before its object goes
    client = connection;
    stopFlag = false;
    ended = false;
    thread = Threading::Thread::create(kThreadName, std::strlen(kThreadName), [this] { threadFunc(); });
    if (thread)
        thread->start();
    else
        ended = true;
}

void MessagePuller::stop()
{
    if (!thread) return;
    {
        std::lock_guard guard(stopMutex); // a back-off that has just tested the flag sees the notice
        stopFlag = true;
    }
    stopWake.notify_all();
    thread->join();
}

void MessagePuller::backOff(int32 milliseconds)
{
    if (sleep)
    {
        sleep(milliseconds);
        return;
    }
    std::unique_lock guard(stopMutex);
    stopWake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return stopFlag.load(); });
}

void MessagePuller::deliver(const Zentrome::ResultArgs& message)
{
    std::lock_guard guard(handlerLock);
    if (handler) handler(message);
}

void MessagePuller::threadFunc()
{
    int32 empties = 0;
    while (!stopFlag && client && !client->connectionLost())
    {
        Zentrome::RVarn* remote = client->connection() ? client->connection()->remoteService() : nullptr;
        if (!remote) break;
        Zentrome::Future<Zentrome::ResultArgs> answer = remote->getMessage();
        if (!answer) break;
        bool arrived = false;
        while (!(arrived = answer->wait(Threading::Milliseconds(timeout))))
            if (stopFlag || client->connectionLost()) break;
        if (!arrived) break; // the answer, should it still come, goes with the future

        const Zentrome::ResultArgs message = answer->get();
        deliver(message);
        if (!stopFlag && isEmpty(message))
        {
            backOff(std::min(empties, kBackOffSteps) * kBackOffStepMs);
            ++empties;
        }
        else
        {
            empties = 0;
        }
    }
    ended = true;
}

} // namespace Quelmarsh::Obrinet
