#include "core/floattotext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Quelmarsh::Core
{
namespace
{

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr int kSignificantDigits = 16;
// More decimals than a double can hold say nothing; the bound keeps the buffer below.
constexpr int kMostDecimals = 32;

// Decimals left for the fraction once the magnitude's digits are counted. Worked out in
// double: the magnitude of a huge or denormal value never goes through an integer.
int decimalsFor(double magnitude, int maxDecimals)
{
    const double k =
        magnitude >= 1.0 ? std::trunc(std::log10(magnitude)) : std::trunc(std::log10(1.0 / magnitude) + 1.0);
    const double room = kSignificantDigits - k;
    if (room < 0.0 || room >= maxDecimals) return maxDecimals;
    return int(room);
}

} // namespace

String floatToText(double value, int32 maxDecimals)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    char buffer[400]; // 309 integer digits, sign, point and kMostDecimals fit
    if (value == std::round(value) && value >= -kTwoTo63 && value < kTwoTo63)
    {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64>(value)).ptr;
        return String(buffer, end);
    }

    const int decimals = decimalsFor(std::fabs(value), std::clamp(maxDecimals, 0, kMostDecimals));
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    String text(buffer, end);
    if (text.find('.') != String::npos)
    {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

} // namespace Quelmarsh::Core
