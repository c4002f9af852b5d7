/*
 * Repeats a caller's pass on one thread until stopped. The loop sleeps in waitInterval on a
 * condition variable; stop clears the running flag, notifies the variable and joins the thread.
 * Nothing sets the flag back to true, so a stopped monitor cannot run passes again.
 */
#include "server/app/healthmonitor.h"

#include "server/common/markerfiles.h"

#include <chrono>
#include <cstring>

namespace Quelmarsh::Zentrome
{
namespace
{
constexpr char kThreadName[] = "Healthmonitor";
}

HealthMonitor::~HealthMonitor()
{
    stop();
}

bool HealthMonitor::start(Pass pass)
{
    if (thread) return false;
    thread = Threading::Thread::create(kThreadName, std::strlen(kThreadName),
                                       [this, pass = std::move(pass)] { loop(pass); });
    if (!thread) return false;
    thread->setPriority(0);
    thread->start();
    return true;
}

void HealthMonitor::stop()
{
    {
        std::lock_guard lock(wakeMutex); // a wait that has just tested the flag sees the notice
        running.store(false);
    }
    wake.notify_all();
    if (thread) thread->join();
}

bool HealthMonitor::waitInterval()
{
    std::unique_lock lock(wakeMutex);
    // wait_for answers the predicate's value, so a spurious wake-up goes on waiting and only a
    // full interval gives true.
    return !wake.wait_for(lock, std::chrono::milliseconds(kPassInterval), [this] { return !running.load(); });
}

void HealthMonitor::loop(const Pass& pass)
{
    while (running.load())
    {
        if (!waitInterval()) return;
        markerFileExists(kCrashMarker);
        if (pass) pass();
    }
}

} // namespace Quelmarsh::Zentrome
