/*
 * Turns signals into the readiness of an eventfd, so that a poll can wait for them; without a
 * descriptor both operations do nothing.
 */
#include "ipc/transport/wakesignal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Quelmarsh::IPC
{

WakeSignal::WakeSignal() : handle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal()
{
    if (handle != -1) ::close(handle);
}

void WakeSignal::signal()
{
    if (handle == -1) return;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is still readable: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(handle, &one, sizeof one);
}

void WakeSignal::clear()
{
    if (handle == -1) return;
    std::uint64_t count = 0;
    // One read takes the whole count, so several signals clear together.
    [[maybe_unused]] const ssize_t read = ::read(handle, &count, sizeof count);
}

} // namespace Quelmarsh::IPC
