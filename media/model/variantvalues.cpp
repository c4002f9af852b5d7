#include "media/model/variantvalues.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/irational.h"
#include "base/istring.h"
#include "core/platform/cnumbers.h"
#include "framework/filesystem/paths/ipath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr std::size_t kRealTextLimit = 18;

// Sixteen decimals, less one for each whole digit beyond the first, counted on the
// magnitude so that negative numbers lose as many as positive ones; zero, infinities
// and NaN keep 16 and the count never goes below 0. The text is cut to 18 characters,
// but never inside the whole part, so large numbers keep every digit.
int realDecimals(double value)
{
    constexpr int kDecimals = 16;
    if (!std::isfinite(value) || value == 0) return kDecimals;
    const double magnitude = std::log10(std::fabs(value));
    if (magnitude < 1) return kDecimals;
    return std::max(0, kDecimals - static_cast<int>(magnitude));
}

std::string realText(double value)
{
    const int decimals = realDecimals(value);

    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    const std::size_t point = text.find('.');
    const std::size_t wholeEnd = point == std::string::npos ? text.size() : point;
    text.resize(std::min(text.size(), std::max(kRealTextLimit, wholeEnd)));
    return text;
}

// "n/d" of the absolute values, with a '-' when exactly one of them is negative.
void rationalText(String& text, int64 numerator, int64 denominator)
{
    const auto magnitude = [](int64 v)
    { return v < 0 ? 0 - static_cast<uint64>(v) : static_cast<uint64>(v); };
    const bool negative = (numerator < 0) != (denominator < 0);
    std::string form = negative ? "-" : "";
    form += std::to_string(magnitude(numerator)) + "/" + std::to_string(magnitude(denominator));
    text.assign(form.c_str());
}

bool objectText(String& text, FUnknown* object)
{
    if (IString* string = queryInterfaceOf<IString>(object))
    {
        if (string->isWideString())
            text.assign(string->getText16());
        else
            text.assign(string->getText8());
        string->release();
        return true;
    }
    if (IRational* rational = queryInterfaceOf<IRational>(object))
    {
        rationalText(text, rational->getNumerator(), rational->getDenominator());
        rational->release();
        return true;
    }
    if (IPath* path = queryInterfaceOf<IPath>(object))
    {
        char16 buffer[IPath::kPathBufferUnits] = {};
        if (path->getFullText(buffer) != kResultOk) buffer[0] = 0;
        text.assign(buffer);
        path->release();
        return true;
    }
    return false;
}

int64 truncatedToInt64(double value)
{
    if (std::isnan(value)) return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit) return std::numeric_limits<int64>::max();
    if (value < -limit) return std::numeric_limits<int64>::min();
    return static_cast<int64>(value);
}

} // namespace

bool variantToString(String& text, const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        text.printInt64(value.getInt());
        return true;
    case FVariant::kFloat:
        text.assign(realText(value.getFloat()).c_str());
        return true;
    case FVariant::kObject:
        if (objectText(text, value.getObject())) return true;
        break;
    case FVariant::kString8:
    case FVariant::kString16:
        return text.fromVariant(value);
    default:
        break;
    }
    text.assign("");
    return false;
}

bool variantToStringResult(IString* result, const FVariant& value)
{
    String text;
    if (!result || !variantToString(text, value)) return false;
    if (text.isWideString())
        result->setText16(text.text16());
    else
        result->setText8(text.text8());
    return true;
}

int64 variantToInt64(const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return value.getInt();
    case FVariant::kFloat:
        return truncatedToInt64(value.getFloat());
    case FVariant::kString8:
    {
        // atoi: the 32-bit reading of a leading decimal number, clamped instead of undefined.
        // Kept narrower than UTF-16 text on purpose: sort keys and stored values made from
        // 8-bit texts have always been read this way.
        const char8* text = value.getString8();
        const long long read = text ? std::strtoll(text, nullptr, 10) : 0;
        return std::clamp<long long>(read, std::numeric_limits<int32>::min(),
                                     std::numeric_limits<int32>::max());
    }
    case FVariant::kString16:
    {
        int64 read = 0;
        ConstString(value.getString16()).scanInt64(read, 0, true);
        return read;
    }
    default:
        return 0;
    }
}

double variantToDouble(const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return static_cast<double>(value.getInt());
    case FVariant::kFloat:
        return value.getFloat();
    case FVariant::kString8:
        return value.getString8() ? Core::Platform::parseDoubleC(value.getString8(), nullptr) : 0.0;
    case FVariant::kString16:
    {
        double read = 0;
        ConstString(value.getString16()).scanFloat(read, 0, true);
        return read;
    }
    default:
        return 0;
    }
}

} // namespace Quelmarsh::QmMedia
