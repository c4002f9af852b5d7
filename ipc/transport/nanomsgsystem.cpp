/*
 * Carries out receive and flush passes over nanomsg sockets and shuts the socket library down. A
 * receive pass collects the group's readable endpoints from the registry, marks them as waiting,
 * polls their sockets together and delivers what arrived; a flush pass calls each endpoint in
 * turn. The observer is told after both. Loops register here so that shutdown can join them before
 * it terminates the library.
 */
#include "ipc/transport/nanomsgsystem.h"

#include "core/locator.h"
#include "ipc/transport/asyncendpoints.h"
#include "ipc/transport/endpointregistry.h"
#include "ipc/transport/libraryterm.h"
#include "ipc/transport/lingeringsockets.h"
#include "ipc/transport/platform/socketpoll.h"

#include <algorithm>
#include <cerrno>
#include <nanomsg/nn.h>

namespace Quelmarsh::NanoMsg
{

namespace
{

// The endpoints of one receive pass, each marked as waiting on its receive socket from
// the start of the pass until it is done with it.
class WaitingReceives
{
public:
    // Stops at the first endpoint that refuses and fills the rest with false. With three endpoints
    // of which the second refuses, entered is true, false, false: all() fails, and the destructor
    // calls leaveReceive for index 0 only.
    explicit WaitingReceives(const std::vector<AsyncEndpoint*>& endpoints) : endpoints(endpoints)
    {
        for (AsyncEndpoint* endpoint : endpoints)
        {
            if (!endpoint->enterReceive()) break;
            entered.push_back(true);
        }
        entered.resize(endpoints.size(), false);
    }
    ~WaitingReceives()
    {
        for (std::size_t i = 0; i < endpoints.size(); ++i)
            leave(i);
    }
    WaitingReceives(const WaitingReceives&) = delete;
    WaitingReceives& operator=(const WaitingReceives&) = delete;

    // False when one of them was closed already.
    bool all() const
    {
        return std::all_of(entered.begin(), entered.end(), [](bool e) { return e; });
    }
    void leave(std::size_t index)
    {
        // Each mark is given back once, although the destructor also visits indexes that the pass
        // has left already.
        if (!entered[index]) return;
        entered[index] = false;
        endpoints[index]->leaveReceive();
    }

private:
    // A reference, so the vector must outlive this object and keep its order; entered matches it
    // by index.
    const std::vector<AsyncEndpoint*>& endpoints;
    std::vector<bool> entered;
};

bool anyReplaced(const std::vector<AsyncEndpoint*>& endpoints, const std::vector<nn_pollfd>& polled)
{
    for (std::size_t i = 0; i < endpoints.size(); ++i)
        if (endpoints[i]->receiveSocket() != polled[i].fd) return true;
    return false;
}

} // namespace

System::System() : System(EndpointRegistry::instance()) {}

System::System(EndpointRegistry& registry) : registry(registry)
{
    // An earlier system of the process may have terminated the library as it ended.
    rearmLibrary();
}

System::~System()
{
    shutdown();
}

std::unique_ptr<IPC::IMessageEndpoint> System::createEndpoint(const IPC::EndpointConfig& config)
{
    return openAsyncEndpoint(config);
}

int32 System::receive(int32 groupId, int32 timeoutMilliseconds)
{
    return receiveNotifying(groupId, timeoutMilliseconds, nullptr);
}

int32 System::receiveUntilWoken(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal& wake)
{
    return receiveNotifying(groupId, timeoutMilliseconds, &wake);
}

int32 System::receiveNotifying(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal* wake)
{
    int32 result = IPC::kOk;
    try
    {
        result = receivePass(groupId, timeoutMilliseconds, wake);
    }
    catch (...)
    {
        notify(groupId, IPC::IMessageSystemObserver::kReceivePass);
        throw;
    }
    // Outside the try block, so that an exception from the observer does not bring a second
    // notification.
    notify(groupId, IPC::IMessageSystemObserver::kReceivePass);
    return result;
}

int32 System::receivePass(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal* wake)
{
    std::vector<AsyncEndpoint*> endpoints;
    if (!registry.collectReadable(groupId, endpoints)) return IPC::kOk;
    WaitingReceives waiting(endpoints);
    if (!waiting.all()) return IPC::kClosed; // closed since it was collected

    std::vector<nn_pollfd> sockets(endpoints.size());
    // The descriptors are noted here because an endpoint may get a new socket during the wait; the
    // checks after the poll compare against them.
    for (std::size_t i = 0; i < endpoints.size(); ++i)
        sockets[i] = {endpoints[i]->receiveSocket(), NN_POLLIN, 0};

    bool woken = false;
    const int ready = Platform::pollForReading(sockets.data(), int(sockets.size()),
                                               wake ? wake->descriptor() : -1, timeoutMilliseconds, woken);
    if (woken) wake->clear();
    if (ready == 0) return IPC::kTimeout;
    if (ready < 0)
    {
        const int error = nn_errno();
        if (error == 0) return IPC::kOk;
        // The library closes every socket when it terminates and then answers EBADF.
        if (error == ETERM || libraryTerminated()) return IPC::kTerminated;
        switch (error)
        {
        case EBADF:
            // A closed endpoint is looked for first and a replaced socket second; kBadSocket
            // remains for an error that neither of them explains.
            if (std::any_of(endpoints.begin(), endpoints.end(), [](AsyncEndpoint* e) { return e->isClosed(); }))
                return IPC::kClosed;
            // A request socket replaced meanwhile: the next pass polls its successor.
            return anyReplaced(endpoints, sockets) ? IPC::kOk : IPC::kBadSocket;
        case ETIMEDOUT:
            return IPC::kTimeout;
        default:
            return IPC::kFailed;
        }
    }
    for (std::size_t i = 0; i < endpoints.size(); ++i)
    {
        // Checked anew for each endpoint, since a receiver called earlier in this loop may have
        // closed this one, and its socket may have been replaced; what the poll reported then no
        // longer applies.
        if (!(sockets[i].revents & NN_POLLIN) || endpoints[i]->isClosed() ||
            endpoints[i]->receiveSocket() != sockets[i].fd)
        {
            waiting.leave(i);
            continue;
        }
        Message message;
        const bool received = endpoints[i]->recvRaw(message);
        waiting.leave(i); // before the delivery, whose receiver may close the endpoint
        if (received) endpoints[i]->deliver(message);
    }
    return IPC::kOk;
}

bool System::flush(int32 groupId)
{
    bool flushed = false;
    try
    {
        flushed = flushPass(groupId);
    }
    catch (...)
    {
        notify(groupId, IPC::IMessageSystemObserver::kFlushPass);
        throw;
    }
    notify(groupId, IPC::IMessageSystemObserver::kFlushPass);
    return flushed;
}

bool System::flushPass(int32 groupId)
{
    std::vector<AsyncEndpoint*> endpoints;
    if (!registry.collectAll(groupId, endpoints)) return false;
    bool flushed = false;
    // The call stands left of the ||, so every endpoint is flushed; with the operands swapped, the
    // first true would skip the rest.
    for (AsyncEndpoint* endpoint : endpoints)
        flushed = endpoint->receive(true) || flushed;
    return flushed;
}

void System::notify(int32 groupId, int32 pass)
{
    std::shared_ptr<IPC::IMessageSystemObserver> current;
    {
        std::lock_guard lock(observerMutex);
        current = observer;
    }
    // Called without the mutex held, so an observer may itself call setObserver.
    if (current) current->notify(groupId, pass);
}

int32 System::newGroupId()
{
    // fetch_add answers the old value, so the ids run 1, 2, 3; 0 is what a group loop holds until
    // setGroupId.
    return groupCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void System::setObserver(std::unique_ptr<IPC::IMessageSystemObserver> newObserver)
{
    // Declared before the lock and so destroyed after it: if the last reference goes here, the old
    // observer's destructor runs without the mutex held.
    std::shared_ptr<IPC::IMessageSystemObserver> old;
    std::lock_guard lock(observerMutex);
    old = std::exchange(observer, std::move(newObserver));
}

void System::registerLoop(IPC::IMessageWorker* worker)
{
    std::lock_guard lock(loopMutex);
    loops.push_back(worker);
}

void System::unregisterLoop(IPC::IMessageWorker* worker)
{
    std::lock_guard lock(loopMutex);
    const auto found = std::find(loops.begin(), loops.end(), worker);
    // Not found is normal during shutdown, which empties the list before it stops the loops.
    if (found != loops.end()) loops.erase(found);
}

void System::shutdown()
{
    if (shutDown.exchange(true, std::memory_order_acq_rel)) return;
    // The list is taken out under the lock, but the loops are stopped without it: stop joins a
    // loop's thread, and that thread calls unregisterLoop, which needs loopMutex. Holding it here
    // would deadlock.
    std::vector<IPC::IMessageWorker*> stopping;
    {
        std::lock_guard lock(loopMutex);
        stopping.swap(loops);
    }
    for (IPC::IMessageWorker* worker : stopping)
        worker->stop();
    terminateLibrary();
}

IPC::IMessageSystem* messageSystem()
{
    using Slot = Core::ProviderSlot<IPC::IMessageSystem>;
    if (Core::ITProvider<IPC::IMessageSystem>* installed = Slot::provider.load(std::memory_order_acquire))
        return installed->component();

    static std::mutex installing;
    std::lock_guard lock(installing);
    // Looked up again, as another thread may have installed a provider while this one waited for
    // the mutex.
    if (Core::ITProvider<IPC::IMessageSystem>* installed = Slot::provider.load(std::memory_order_acquire))
        return installed->component();
    // Made first, so that they are torn down after the exit-time shutdown of the
    // provider below, which joins loops that may still be polling and waits out the
    // sockets that still linger.
    EndpointRegistry::instance();
    LingeringSockets::instance();
    static Core::DefaultProvider<IPC::IMessageSystem, System> builtIn;
    Core::setProvider(builtIn); // shuts down and deletes a system it held before
    return builtIn.component();
}

} // namespace Quelmarsh::NanoMsg
