/*
 * Keeps a starting point of user time, system time and host clock, and reports how far the calling
 * thread has moved on from it. The processor-time queries first refresh lastReading through
 * getrusage, since userMicros() and systemMicros() only convert what that call left there;
 * elapsedWall() needs the clock alone.
 */
#include "framework/services/threadcpumeter.h"

#include "base/hosttime.h"

namespace Quelmarsh
{

namespace
{

int64 microsOf(const timeval& time)
{
    // Widened before the multiplication, so the product has 64 bits: 2 s and 500 µs give 2000500.
    return int64(time.tv_sec) * 1000000 + time.tv_usec;
}

} // namespace

ThreadCpuMeter::ThreadCpuMeter(const char8* name) : name(name ? name : "")
{
    restart();
}

void ThreadCpuMeter::restart()
{
    if (readThreadTimes())
    {
        startUser = userMicros();
        startSystem = systemMicros();
    }
    startWall = nowMicros();
}

int64 ThreadCpuMeter::nowMicros()
{
    return static_cast<int64>(getHostTimeNanos() / 1000);
}

int64 ThreadCpuMeter::elapsedWall() const
{
    return nowMicros() - startWall;
}

int64 ThreadCpuMeter::elapsedCpu()
{
    if (!readThreadTimes()) return 0;
    return userMicros() - startUser + systemMicros() - startSystem;
}

void ThreadCpuMeter::elapsedTimes(int64& system, int64& user)
{
    system = user = 0;
    if (!readThreadTimes()) return;
    system = systemMicros() - startSystem;
    user = userMicros() - startUser;
}

int64 ThreadCpuMeter::elapsedUser()
{
    if (!readThreadTimes()) return 0;
    return userMicros() - startUser;
}

float ThreadCpuMeter::cpuLoad()
{
    const int64 cpu = elapsedCpu();
    const int64 wall = elapsedWall();
    if (wall <= 0) return 0.0f;
    // 30000 µs of processor time over 120000 µs of wall time give 0.25.
    return static_cast<float>(double(cpu) / double(wall));
}

bool ThreadCpuMeter::readThreadTimes()
{
    return getrusage(RUSAGE_THREAD, &lastReading) == 0;
}

int64 ThreadCpuMeter::userMicros() const
{
    return microsOf(lastReading.ru_utime);
}

int64 ThreadCpuMeter::systemMicros() const
{
    return microsOf(lastReading.ru_stime);
}

} // namespace Quelmarsh
