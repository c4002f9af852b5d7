/*
 * Waits on many nanomsg sockets and one plain descriptor with a single poll call, by asking each
 * socket for its receive descriptor.
 */
#include "ipc/transport/platform/socketpoll.h"

#include <cerrno>
#include <poll.h>
#include <vector>

namespace Quelmarsh::NanoMsg::Platform
{

int pollForReading(nn_pollfd* sockets, int count, int wakeDescriptor, int timeoutMilliseconds, bool& woken)
{
    woken = false;
    // Each socket offers a descriptor that is readable while a message waits, as nn_poll
    // itself uses it.
    std::vector<pollfd> descriptors;
    descriptors.reserve(std::size_t(count) + 1);
    for (int i = 0; i < count; ++i)
    {
        int descriptor = -1;
        size_t size = sizeof descriptor;
        if (nn_getsockopt(sockets[i].fd, NN_SOL_SOCKET, NN_RCVFD, &descriptor, &size) < 0) return -1;
        descriptors.push_back({descriptor, POLLIN, 0});
    }
    // Added last, so that index i still matches sockets[i] and back() is the wake descriptor.
    if (wakeDescriptor != -1) descriptors.push_back({wakeDescriptor, POLLIN, 0});

    const int polled = ::poll(descriptors.data(), nfds_t(descriptors.size()), timeoutMilliseconds);
    // On a time-out or an error the sockets' revents stay as the caller left them.
    if (polled <= 0) return polled;
    int ready = 0;
    for (int i = 0; i < count; ++i)
    {
        sockets[i].revents = (descriptors[std::size_t(i)].revents & POLLIN) ? NN_POLLIN : 0;
        if (sockets[i].revents) ++ready;
    }
    // Both outcomes can hold at once: a wake does not hide sockets that are ready.
    woken = wakeDescriptor != -1 && (descriptors.back().revents & POLLIN);
    return ready;
}

} // namespace Quelmarsh::NanoMsg::Platform
