/*
 * Passes progress reports on to the observable values a subclass has provided and skips those that
 * are missing. Cancelling takes a separate path through the caller's flag, and the state lives in
 * a value the hook creates and releases itself. For 64-bit totals, setTotal64 picks a divisor
 * first, and callers then scale their amounts by it.
 */
#include "framework/services/progresshook.h"

#include "framework/services/intvalue.h"
#include "framework/services/stringvalue.h"

namespace Quelmarsh
{

ProgressHook::ProgressHook() : stateValue(new Binding::Value) {}

ProgressHook::~ProgressHook()
{
    stateValue->release();
}

bool ProgressHook::isCanceled() const
{
    bool* flag = cancelFlag.load();
    // The flag is a plain bool of the caller, so atomic_ref supplies the atomic access that cancel
    // also uses.
    return flag && std::atomic_ref<bool>(*flag).load();
}

void ProgressHook::setText(const char16* text)
{
    if (textValue) textValue->fromString(text);
}

void ProgressHook::setMin(int32 value)
{
    if (progressValue) progressValue->setMin(value);
}

void ProgressHook::setMax(int32 value)
{
    if (progressValue) progressValue->setMax(value);
}

void ProgressHook::setValue(int32 value)
{
    if (progressValue) progressValue->setValue(value);
}

int32 ProgressHook::getValue() const
{
    return progressValue ? progressValue->getValue() : 0;
}

void ProgressHook::addValue(int32 delta)
{
    if (!progressValue) return;
    // The sum is formed in double, which holds any sum of two int32 values exactly, where int32
    // addition could overflow.
    progressValue->setValue(Binding::truncateToInt32(double(progressValue->getValue()) + double(delta)));
}

void ProgressHook::setState(int32 value)
{
    stateValue->setValue(value);
}

bool ProgressHook::getState() const
{
    return stateValue->getValue() != 0;
}

int32 ProgressHook::setTotal64(int64 total)
{
    constexpr int64 kLargest = 2147483647;
    setDivisor(divisorFor(total));
    const int64 maximum = total / divisor;
    // The cap matters only when the divisor has stopped at 10^9 and the quotient is still too
    // large.
    setMax(static_cast<int32>(maximum > kLargest ? kLargest : maximum));
    return getDivisor();
}

bool* ProgressHook::cancel()
{
    bool* flag = cancelFlag.load();
    if (flag) std::atomic_ref<bool>(*flag).store(true);
    return flag;
}

int32 ProgressHook::divisorFor(int64 total)
{
    constexpr int64 kLargest = 2147483647;
    constexpr int32 kLargestDivisor = 1000000000;
    int32 result = 1;
    // A total of 5000000000 is too large at 1 and fits at 10, giving a maximum of 500000000. The
    // second condition stops before result * 10 would overflow int32.
    while (total / result > kLargest && result < kLargestDivisor)
        result *= 10;
    return result;
}

} // namespace Quelmarsh
