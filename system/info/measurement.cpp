/*
 * Turns the platform's measurement value into 0, 1 or -1, where -1 covers whatever is neither us
 * nor metric.
 */
#include "system/info/measurement.h"

#include "system/platform/locale_linux.h"

namespace Quelmarsh::System
{

int32 getMeasurementSystem()
{
    switch (Platform::userMeasurement())
    {
    case Platform::Measurement::us:
        return 0;
    case Platform::Measurement::metric:
        return 1;
    default:
        return -1;
    }
}

} // namespace Quelmarsh::System
