#include "framework/services/progresshook.h"

namespace Quelmarsh
{

bool ProgressHook::isCanceled() const
{
    bool* flag = cancelFlag.load();
    return flag && std::atomic_ref<bool>(*flag).load();
}

void ProgressHook::setText(const char16*) {}

void ProgressHook::setMin(int32) {}

void ProgressHook::setMax(int32) {}

void ProgressHook::setValue(int32) {}

int32 ProgressHook::getValue() const
{
    return 0;
}

void ProgressHook::addValue(int32 delta)
{
    setValue(getValue() + delta);
}

int32 ProgressHook::setTotal64(int64 total)
{
    constexpr int64 kLargest = 2147483647;
    setDivisor(divisorFor(total));
    const int64 maximum = total / divisor;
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
    while (total / result > kLargest && result < kLargestDivisor)
        result *= 10;
    return result;
}

} // namespace Quelmarsh
