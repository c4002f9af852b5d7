/*
 * Turns numbers into display text. format picks by kind, printing the simple kinds itself and
 * passing channels, sizes, dates and durations to their own functions, which can also be called
 * directly. The text goes into the caller's string, which is returned so that calls can be
 * chained. Unit words are fetched with get() while formatting, not when their objects are built.
 */
#include "framework/services/uformatedvalue.h"

#include "cm/cmtime.h"
#include "framework/services/translatedstring.h"

#include <cmath>

namespace Quelmarsh
{

namespace
{

const TranslatedString kBytes(u"Bytes");
const TranslatedString kKilobytes(u"KB");
const TranslatedString kMegabytes(u"MB");
const TranslatedString kGigabytes(u"GB");
const TranslatedString kTerabytes(u"TB");
const TranslatedString kMono(u"Mono");
const TranslatedString kStereo(u"Stereo");
const TranslatedString kChannelsWord(u"Channels");

// A double cut toward zero to int32; what lies outside (and NaN) reads as the
// lowest int32, as the processor's own conversion gives.
int32 truncatedToInt32(double value)
{
    // The cast is undefined in C++ outside int32, hence the test first. NaN fails both
    // comparisons, and 2147483648.0 is excluded because the largest int32 is one less.
    if (value >= -2147483648.0 && value < 2147483648.0) return static_cast<int32>(value);
    return INT32_MIN;
}

} // namespace

String& UFormatedValue::format(String& out, int64 value, int32 kind)
{
    switch (kind)
    {
    case kPlain:
        return out.printf(u"%lld", static_cast<long long>(value));
    case kSampleRate:
        return out.printf(u"%.3f kHz", static_cast<double>(static_cast<float>(value) / 1000.0f));
    case kChannels:
        return formatChannels(out, static_cast<int32>(value));
    case kBitDepth:
        if (value == 32) return out.assign(u"32 bit float");
        return out.printf(u"%d bit", static_cast<int32>(value));
    case kBitRate:
        // Integer division drops the rest: 128500 reads "128 kBit/s".
        return out.printf(u"%d kBit/s", static_cast<int32>(value) / 1000);
    case kSize:
        return formatSize(out, static_cast<double>(value));
    case kDateTime:
        return formatDateTime(out, static_cast<int32>(value));
    case kDuration:
        return formatDuration(out, static_cast<uint32>(value), true);
    case kHex:
        // The cast keeps the low 32 bits, so -1 prints FFFFFFFF.
        return out.printf(u"%X", static_cast<uint32>(value));
    default:
        return out;
    }
}

String& UFormatedValue::formatChannels(String& out, int32 count)
{
    if (count == 1) return out.assign(kMono.get());
    if (count == 2) return out.assign(kStereo.get());
    return out.printf(u"%d %s", count, kChannelsWord.get());
}

String& UFormatedValue::formatSize(String& out, double bytes)
{
    // The negated test sends NaN here as well; negative sizes also stay in bytes.
    if (!(bytes > 1024)) return out.printf(u"%d %s", truncatedToInt32(bytes), kBytes.get());
    const TranslatedString* const units[] = {&kKilobytes, &kMegabytes, &kGigabytes, &kTerabytes};
    double scaled = bytes / 1024;
    size_t unit = 0;
    // 1572864 bytes start as 1536 KB and, after one more division, print "1.50 MB". The unit bound
    // stops at TB, however large the number.
    while (scaled > 1024 && unit + 1 < std::size(units))
    {
        scaled /= 1024;
        ++unit;
    }
    return out.printf(u"%.2f %s", scaled, units[unit]->get());
}

String& UFormatedValue::formatDateTime(String& out, int32 seconds)
{
    const CmTime time(0, 0, seconds);
    String timeText;
    time.getDate().getText(out, 0);
    time.getText(timeText, 1);
    out.append(u" ");
    return out.append(timeText);
}

String& UFormatedValue::formatFloat(String& out, int32 precision, double value)
{
    // The sign check below and the print share this count: at two decimals -0.004 scales to 0.4,
    // under 0.5, and prints "0.00".
    const int32 decimals = precision < 0 ? 2 : precision;
    // What rounds to zero prints without a sign.
    if (std::signbit(value) && -value * std::pow(10.0, decimals) < 0.5) value = 0.0;
    out.printf(u"%.*f", static_cast<int>(decimals), value);
    if (precision >= 0) return out;
    // Only the automatic two decimals are trimmed: "2.50" loses one zero, "2.00" loses both and
    // keeps its point.
    const int32 size = out.length();
    if (size >= 2 && out.getChar16(size - 1) == u'0' && out.getChar16(size - 2) == u'0')
        out.remove(size - 2);
    else if (size >= 1 && out.getChar16(size - 1) == u'0')
        out.remove(size - 1);
    return out;
}

String& UFormatedValue::formatVersion(String& out, int32 major, int32 minor, int32 patch)
{
    return out.printf("%d.%d.%d", major, minor, patch);
}

String& UFormatedValue::formatQuadruple(String& out, int32 a, int32 b, int32 c, int32 d)
{
    return out.printf("(%d|%d|%d|%d)", a, b, c, d);
}

} // namespace Quelmarsh
