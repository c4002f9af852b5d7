/*
 * Writes a number of seconds as text: in words with translated units, as a clock that shows only
 * the fields it needs, or as a fixed hours, minutes and seconds form. All three split the number
 * by 3600 and 60, write into the caller's string and return that same string, so a call can be
 * used as an expression.
 */
#include "framework/services/uformatedvalue.h"

#include "framework/services/translatedstring.h"

namespace Quelmarsh
{

namespace
{

// Only a count of exactly 1 takes the singular, so zero reads "0 seconds". The word is fetched at
// each use.
struct UnitWords
{
    TranslatedString singular;
    TranslatedString plural;

    const char16* forCount(uint32 count) const { return count == 1 ? singular.get() : plural.get(); }
};

const UnitWords kDays{TranslatedString(u"day"), TranslatedString(u"days")};
const UnitWords kHours{TranslatedString(u"hour"), TranslatedString(u"hours")};
const UnitWords kMinutes{TranslatedString(u"minute"), TranslatedString(u"minutes")};
const UnitWords kSeconds{TranslatedString(u"second"), TranslatedString(u"seconds")};

// Adds "<count> <unit>" after a blank, or as the whole text when out is empty.
void appendPart(String& out, uint32 count, const UnitWords& unit)
{
    String part;
    part.printf(u"%d %s", static_cast<int32>(count), unit.forCount(count));
    if (!out.isEmpty()) out.append(u" ");
    out.append(part);
}

} // namespace

// Zero parts are left out, so 3605 reads "1 hour 5 seconds". With dropSmaller, minutes vanish
// beside days, and seconds beside days or hours: 90061 reads "1 day 1 hour" instead of "1 day 1
// hour 1 minute 1 second".
String& UFormatedValue::formatDuration(String& out, uint32 seconds, bool dropSmaller)
{
    // 60 itself still reads "60 seconds"; 61 is the first to read "1 minute 1 second".
    if (seconds <= 60) return out.printf(u"%d %s", static_cast<int32>(seconds), kSeconds.forCount(seconds));

    out.assign(u"");
    uint32 days = seconds / 86400;
    const uint32 belowDay = seconds % 86400;
    uint32 hours = belowDay / 3600;
    const uint32 minutes = seconds % 3600 / 60;
    const uint32 rest = seconds % 60;
    // One day and less than an hour reads in hours.
    if (days == 1 && belowDay < 3600)
    {
        // 88200 seconds thus read "24 hours 30 minutes". With days back at 0, dropSmaller keeps
        // the minutes and hides only the seconds.
        days = 0;
        hours = 24;
    }

    if (days != 0) appendPart(out, days, kDays);
    if (hours != 0) appendPart(out, hours, kHours);
    const bool hideMinutes = dropSmaller && days != 0;
    const bool hideSeconds = dropSmaller && (days != 0 || hours != 0);
    if (minutes != 0 && !hideMinutes) appendPart(out, minutes, kMinutes);
    if (rest != 0 && !hideSeconds) appendPart(out, rest, kSeconds);
    return out;
}

// The largest unit that is not zero sets the shape: 3725 gives "1:02:05", 65 gives "1:05" and 5
// gives "5". Padding affects the leading field only, as in "01:05".
String& UFormatedValue::formatClock(String& out, uint32 seconds, bool padded, int32 unitStyle)
{
    const auto hours = static_cast<int32>(seconds / 3600);
    const uint32 belowHour = seconds % 3600;
    const auto minutes = static_cast<int32>(belowHour / 60);
    const auto rest = static_cast<int32>(seconds % 60);

    const UnitWords* largest;
    int32 largestCount;
    if (hours != 0)
    {
        out.printf(padded ? u"%.2d:%.2d:%.2d" : u"%d:%.2d:%.2d", hours, minutes, rest);
        largest = &kHours;
        largestCount = hours;
    }
    else if (belowHour < 60)
    {
        out.printf(padded ? u"%.2d" : u"%d", rest);
        largest = &kSeconds;
        largestCount = rest;
    }
    else
    {
        out.printf(padded ? u"%.2d:%.2d" : u"%d:%.2d", minutes, rest);
        largest = &kMinutes;
        largestCount = minutes;
    }

    // The unit named is that of the leading field: 125 with style 2 reads "2:05 minutes", and with
    // any other style but 0 "2:05 m".
    if (unitStyle == 0) return out;
    out.append(u" ");
    if (unitStyle == 2) return out.append(largest->forCount(static_cast<uint32>(largestCount)));
    return out.append(largest == &kHours ? u"h" : largest == &kMinutes ? u"m" : u"s");
}

// Shows all three fields whatever the size, so 5 gives "0:00:05". Hours do not roll over into
// days: 90000 gives "25:00:00".
String& UFormatedValue::formatHMS(String& out, uint32 seconds, bool padded)
{
    return out.printf(padded ? u"%.2d:%.2d:%.2d" : u"%d:%.2d:%.2d", static_cast<int32>(seconds / 3600),
                      static_cast<int32>(seconds % 3600 / 60), static_cast<int32>(seconds % 60));
}

} // namespace Quelmarsh
