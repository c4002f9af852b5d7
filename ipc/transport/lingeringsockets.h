#pragma once

#include "base/ftypes.h"
#include "system/threading/thread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::NanoMsg
{

// Shuts the endpoint down and closes the socket at once, logging both.
void closeSocketNow(int32 socket, int32 endpoint);

// Sockets whose endpoints were closed while messages they sent may still wait at a peer.
// nanomsg throws away whatever a peer has not received yet as soon as the connection
// goes, and it ignores NN_LINGER; so such a socket is kept connected, on a thread of
// its own, until its linger has passed or every peer it had has gone, and only then
// shut down and closed.
class LingeringSockets
{
public:
    // Made on first use and kept until the process exits: endpoints and the message
    // system make it before anything that may close an endpoint at exit.
    static LingeringSockets& instance();
    // Waits out what still lingers, then ends the thread.
    ~LingeringSockets();
    LingeringSockets(const LingeringSockets&) = delete;
    LingeringSockets& operator=(const LingeringSockets&) = delete;

    // Takes the socket over for the linger. With a linger of 0 or less, once the library
    // is terminated or without a thread to wait on it the socket closes at once.
    // boundPath is the socket file the socket is bound to, empty for a connected one.
    void hold(int32 socket, int32 endpoint, std::string boundPath);
    // Closes at once every held socket bound to the path, so that a new bind can take it.
    void release(const std::string& boundPath);
    // Waits until nothing lingers any more; for the termination of the socket library.
    void finish();
    bool holds(int32 socket);

    // How long a peer gets to take what was sent before the close.
    static constexpr int32 kDefaultLinger = 1000;
    // Used from the next hold on; tests may raise it.
    static void setLinger(int32 milliseconds);
    static std::chrono::milliseconds linger();

private:
    using Clock = std::chrono::steady_clock;
    struct Held
    {
        int32 socket;
        int32 endpoint;
        std::string boundPath;
        Clock::time_point until;
    };

    LingeringSockets() = default;
    bool startThread();
    void run();
    // Takes out of `held` every socket whose linger has ended.
    std::vector<Held> takeEnded();

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Held> held;
    int32 closing = 0; // taken out of `held`, not yet closed
    bool stopping = false;
    std::unique_ptr<Threading::Thread> thread;
};

} // namespace Quelmarsh::NanoMsg
