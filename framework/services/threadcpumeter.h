#pragma once

#include "base/fstring.h"
#include "base/ftypes.h"

#include <sys/resource.h>

namespace Quelmarsh
{

// Measures the processor time the calling thread used since a start and compares
// it with the wall time. All times are microseconds; every reading is of the
// thread that calls it, so start and readings belong on one thread.
class ThreadCpuMeter
{
public:
    explicit ThreadCpuMeter(const char8* name = nullptr);

    // Takes the start readings again.
    void restart();

    // The host clock (time since system start).
    static int64 nowMicros();
    int64 elapsedWall() const;
    // User plus system time since the start; 0 when the thread's times cannot be read.
    int64 elapsedCpu();
    // Both 0 when the reading fails.
    void elapsedTimes(int64& system, int64& user);
    int64 elapsedUser();
    // Processor time over wall time since the start; 0 when the times cannot be
    // read or no wall time has passed.
    float cpuLoad();

    const String& getName() const { return name; }

private:
    // Reads the calling thread's times into lastReading.
    bool readThreadTimes();
    int64 userMicros() const;
    int64 systemMicros() const;

    String name;
    rusage lastReading{};
    int64 startUser = 0;
    int64 startSystem = 0;
    int64 startWall = 0;
};

} // namespace Quelmarsh
