/*
 * Keeps sockets open for a while after their endpoints let go of them, so that peers can still
 * take what was sent. hold lists a socket, and one thread, started when first needed, closes it at
 * its deadline, when its peers have gone or when the library terminates; release closes matching
 * ones early. The list, closing and stopping are guarded by mutex, while sockets are closed
 * outside it.
 */
#include "ipc/transport/lingeringsockets.h"

#include "framework/services/logentry.h"
#include "ipc/transport/libraryterm.h"

#include <algorithm>
#include <atomic>
#include <nanomsg/nn.h>

namespace Quelmarsh::NanoMsg
{

namespace
{

std::atomic<int32> lingerMilliseconds{LingeringSockets::kDefaultLinger};

// How often a lingering socket is asked whether its peers have gone.
constexpr std::chrono::milliseconds kPeerCheckInterval{10};

// True once the socket has no connection left after one broke: nobody is there to take
// what it sent. A socket that never had a peer goes on waiting for one.
bool peersGone(int32 socket)
{
    const uint64_t current = nn_get_statistic(socket, NN_STAT_CURRENT_CONNECTIONS);
    const uint64_t broken = nn_get_statistic(socket, NN_STAT_BROKEN_CONNECTIONS);
    constexpr uint64_t kFailed = uint64_t(-1);
    // A failed query counts as gone, so the socket is closed rather than asked again until its
    // deadline.
    if (current == kFailed || broken == kFailed) return true;
    // With 0 current and 2 broken the peers are gone; 0 and 0 means none has come yet, and 1 and 2
    // that one is still there.
    return current == 0 && broken > 0;
}

} // namespace

void closeSocketNow(int32 socket, int32 endpoint)
{
    logGlobalPrintf("nanomsg - shutdownEndpoint (socket: %d endpoint: %d)\n", socket, endpoint);
    nn_shutdown(socket, endpoint);
    const int result = nn_close(socket);
    logGlobalPrintf("nanomsg - closeSocket (id: %d) nn_close [ret: %d]\n", socket, result);
}

LingeringSockets& LingeringSockets::instance()
{
    static LingeringSockets sockets;
    return sockets;
}

LingeringSockets::~LingeringSockets()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // run returns only once the list is empty, so the join can last as long as the longest
    // remaining linger.
    if (thread) thread->join();
}

void LingeringSockets::setLinger(int32 milliseconds)
{
    lingerMilliseconds.store(milliseconds, std::memory_order_relaxed);
}

std::chrono::milliseconds LingeringSockets::linger()
{
    return std::chrono::milliseconds(lingerMilliseconds.load(std::memory_order_relaxed));
}

void LingeringSockets::hold(int32 socket, int32 endpoint, std::string boundPath)
{
    const std::chrono::milliseconds lingering = linger();
    bool taken = false;
    if (lingering.count() > 0 && !libraryTerminated())
    {
        std::lock_guard lock(mutex);
        // A stopping thread may already have left run, so a socket added now might never be
        // closed.
        if (!stopping && (thread || startThread()))
        {
            // The deadline is fixed here, and a later setLinger does not move it.
            held.push_back({socket, endpoint, std::move(boundPath), Clock::now() + lingering});
            taken = true;
        }
    }
    if (!taken)
    {
        closeSocketNow(socket, endpoint);
        return;
    }
    changed.notify_all();
}

void LingeringSockets::release(const std::string& boundPath)
{
    // An empty path would match every held socket without a bound file.
    if (boundPath.empty()) return;
    std::vector<Held> released;
    {
        std::lock_guard lock(mutex);
        const auto bound = std::stable_partition(held.begin(), held.end(),
                                                 [&](const Held& h) { return h.boundPath != boundPath; });
        released.assign(std::make_move_iterator(bound), std::make_move_iterator(held.end()));
        held.erase(bound, held.end());
        // Counts sockets that are off the list but not yet closed; otherwise finish could see an
        // empty list and return too early.
        closing += int32(released.size());
    }
    for (const Held& socket : released)
        closeSocketNow(socket.socket, socket.endpoint);
    {
        std::lock_guard lock(mutex);
        closing -= int32(released.size());
    }
    changed.notify_all();
}

void LingeringSockets::finish()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held.empty() && closing == 0; });
}

bool LingeringSockets::holds(int32 socket)
{
    std::lock_guard lock(mutex);
    return std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.socket == socket; });
}

// The caller holds mutex, so the new thread blocks at the top of run until hold has added its
// socket.
bool LingeringSockets::startThread()
{
    constexpr char kName[] = "IPC Linger";
    thread = Threading::Thread::create(kName, sizeof(kName) - 1, [this] { run(); });
    if (!thread) return false;
    thread->start();
    return true;
}

void LingeringSockets::run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        std::vector<Held> ended = takeEnded();
        if (!ended.empty())
        {
            closing += int32(ended.size());
            lock.unlock();
            for (const Held& socket : ended)
                closeSocketNow(socket.socket, socket.endpoint);
            lock.lock();
            closing -= int32(ended.size());
            changed.notify_all();
            continue;
        }
        if (held.empty())
        {
            if (stopping) return;
            changed.wait(lock);
        }
        else
        {
            // Neither a deadline nor a departing peer signals changed, hence the short wait.
            changed.wait_for(lock, kPeerCheckInterval);
        }
    }
}

std::vector<LingeringSockets::Held> LingeringSockets::takeEnded()
{
    const Clock::time_point now = Clock::now();
    const bool terminated = libraryTerminated();
    // Sockets to keep move to the front; peers are asked about only while the library is up and
    // the deadline lies ahead.
    const auto ended = std::stable_partition(
        held.begin(), held.end(),
        [&](const Held& h) { return !terminated && now < h.until && !peersGone(h.socket); });
    std::vector<Held> taken(std::make_move_iterator(ended), std::make_move_iterator(held.end()));
    held.erase(ended, held.end());
    return taken;
}

} // namespace Quelmarsh::NanoMsg
