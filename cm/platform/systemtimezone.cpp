#include "cm/platform/systemtimezone.h"

#include <ctime>
#include <mutex>

namespace Quelmarsh::CmPlatform
{

namespace
{

struct ZoneRule
{
    long standardSecondsWest;
    bool hasDaylightSaving;
};

// tzset publishes the zone in globals; read them under one lock of our own.
ZoneRule currentZone()
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    tzset();
    return {timezone, daylight != 0};
}

} // namespace

int32 daylightShiftAt(int64 localStandardSeconds)
{
    ZoneRule zone = currentZone();
    if (!zone.hasDaylightSaving) return 0;
    time_t instant = static_cast<time_t>(localStandardSeconds + zone.standardSecondsWest);
    tm parts{};
    if (!localtime_r(&instant, &parts) || parts.tm_isdst <= 0) return 0;
    return static_cast<int32>(parts.tm_gmtoff + zone.standardSecondsWest);
}

} // namespace Quelmarsh::CmPlatform
