/*
 * setValue lets the base class handle the value first and then runs the callback, ignoring its
 * answer.
 */
#include "framework/services/progressintvalue.h"

#include "framework/services/progresscallback.h"

namespace Quelmarsh
{

void ProgressIntValue::setValue(int32 value)
{
    IntValue::setValue(value);
    callProgressCallback();
}

ProgressIntValue* createProgressValue()
{
    return new ProgressIntValue(0, 1);
}

} // namespace Quelmarsh
