#include "server/app/healthmonitor.h"

#include "server/app/markerfiles.h"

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
    running.store(false);
    if (thread) thread->join();
}

void HealthMonitor::loop(const Pass& pass)
{
    while (running.load())
    {
        Threading::sleep(kPassInterval);
        markerFileExists(kCrashMarker);
        if (pass) pass();
    }
}

} // namespace Quelmarsh::Zentrome
