/*
 * Turns text typed by a user into numbers: sizes with a unit letter, dates with a time, plain
 * integers, decimals and dotted versions. parse picks the reader for a kind, while parseDouble and
 * versionToFloat are entered directly. Sizes, date-times and decimals reach the caller's variable
 * only once the whole reading has succeeded, so a refused text leaves the old number in place.
 */
#include "framework/services/uformatedvalue.h"

#include "cm/cmarray.h"
#include "cm/cmdate.h"
#include "cm/cmstring.h"
#include "cm/cmtime.h"
#include "cm/decimalcomma.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace Quelmarsh
{

namespace
{

// A decimal number at the start of the text (after white space and an optional
// plus sign), the way "%lf" reads it in the C locale: a comma ends the number.
std::optional<double> leadingNumber(const ConstString& text)
{
    String copy(text);
    const char8* at = copy.text8();
    if (!at) return std::nullopt;
    while (ConstString::isCharSpace8(*at))
        ++at;
    // from_chars takes a minus but no plus, so the plus is skipped by hand. In "+-5" it stays,
    // which makes the text fail instead of reading as -5.
    if (*at == '+' && at[1] != '-') ++at;
    const char8* end = at;
    while (*end)
        ++end;
    double value = 0;
    const auto [stop, error] = std::from_chars(at, end, value);
    // What follows the number is ignored, so "12 KB" gives 12. A number too large for a double,
    // such as "1e999", comes back as an error and counts as none.
    if (error != std::errc() || stop == at) return std::nullopt;
    return value;
}

} // namespace

bool UFormatedValue::parse(const ConstString& text, int64& out, int32 kind)
{
    if (kind < kPlain || kind > kDuration) return false;
    if (kind == kSize) return parseSize(text, out);
    if (kind == kDateTime) return parseDateTime(text, out);
    return text.scanInt64(out, 0, true);
}

bool UFormatedValue::parseSize(const ConstString& text, int64& out)
{
    String upper(text);
    upper.toUpper();
    // The letter may stand anywhere and in either case, and K is looked for before M and G. "1.5
    // mb" gives 1.5 * 1048576 = 1572864; without a letter the number is taken as it stands.
    int64 factor = 1;
    if (upper.findNext(0, 'K') >= 0)
        factor = 1024;
    else if (upper.findNext(0, 'M') >= 0)
        factor = 1048576;
    else if (upper.findNext(0, 'G') >= 0)
        factor = 1073741824;

    const std::optional<double> number = leadingNumber(text);
    if (!number) return false;
    const double bytes = std::round(*number * static_cast<double>(factor));
    // Halves were rounded away from zero; out of range (and NaN) is no size.
    if (!(bytes >= -9223372036854775808.0 && bytes < 9223372036854775808.0)) return false;
    // The upper bound is exclusive because 2^63 is one more than an int64 holds, so the cast is
    // defined for whatever gets here.
    out = static_cast<int64>(bytes);
    return true;
}

bool UFormatedValue::parseDateTime(const ConstString& text, int64& out)
{
    String whole(text);
    const char16* units = whole.text16();
    if (!units) return false;
    const int32 blank = whole.findNext(0, u' ');
    // The first blank separates date from time; without one, -1 stands for the whole text.
    String dateText(units, blank < 0 ? -1 : blank);
    CmDate date;
    if (!date.fromLocaleString(dateText.text16())) return false;
    // A date alone is midnight; not every locale reads a "0:00:00" time text.
    CmTime timeOfDay;
    if (blank >= 0 && !timeOfDay.fromLocaleString(units + blank + 1)) return false;
    out = CmTime(date, timeOfDay).seconds();
    return true;
}

bool UFormatedValue::parseDouble(const char16* text, double& out)
{
    if (!text) return false;
    // The comma is replaced in place, so the work is done on a copy and the caller's text stays as
    // it was.
    String copy(text);
    decimalCommaToPoint(copy);
    double value = 0;
    if (!copy.scanFloat(value, 0, false) || std::isnan(value)) return false;
    out = value;
    return true;
}

// The full qualification is needed: inside the class the bare name finds this member, which would
// then call itself without end.
void UFormatedValue::decimalCommaToPoint(String& text)
{
    ::Quelmarsh::decimalCommaToPoint(text);
}

int32 UFormatedValue::parseVersion(const ConstString& text, int32& major, int32& minor, int32& patch)
{
    major = minor = patch = 0;
    String wide(text);
    const char16* units = wide.text16();
    CmArray parts;
    const int32 count = units ? splitText(units, parts, u'.', true, true) : 0;
    if (count <= 0) return -1;
    int32* const outputs[] = {&major, &minor, &patch};
    for (int32 index = 0; index < count && index < 3; ++index)
        static_cast<CmString*>(parts.at(index))->scanInt32(*outputs[index]);
    return count;
}

// The minor number fills the first decimal and the patch the next two, hence their limits of 9 and
// 99: "2.5.12" becomes 2 + 0.5 + 0.012 = 2.512. Parts after the third have no effect.
bool UFormatedValue::versionToFloat(const ConstString& text, float& out)
{
    int32 major = 0;
    int32 minor = 0;
    int32 patch = 0;
    const int32 parts = parseVersion(text, major, minor, patch);
    if (parts <= 0 || major < 0) return false;
    out = static_cast<float>(major);
    if (parts >= 2)
    {
        if (minor < 0 || minor > 9) return false;
        out = static_cast<float>(major + minor / 10.0);
    }
    if (parts >= 3)
    {
        if (patch < 0 || patch > 99) return false;
        out = static_cast<float>(major + minor / 10.0 + patch / 1000.0);
    }
    return true;
}

} // namespace Quelmarsh
