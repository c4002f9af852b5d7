#pragma once

#include "base/ftypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace Quelmarsh::CmPlatform
{

// Wall-clock fields of the Gregorian calendar; months count from 1.
struct CivilTime
{
    int32 year = 1970;
    int32 month = 1;
    int32 day = 1;
    int32 hour = 0;
    int32 minute = 0;
    int32 second = 0;
};

enum class TextStyle
{
    kShort,
    kMedium,
    kLong,
    kFull,
};

// Date and time texts in the user's locale (the first of LC_ALL, LC_TIME and LANG
// that is set; "C", "POSIX" or none read as plain US English) and in the system time
// zone. Each call builds its own formatter, so any thread may call.

// The date alone.
std::u16string formatDate(const CivilTime& when, TextStyle style);
// The time alone, of the given date (the date matters for the zone's offset).
std::u16string formatTime(const CivilTime& when, TextStyle style);
// A whole text in the short date style; nothing when it does not read as one.
std::optional<CivilTime> parseDate(std::u16string_view text);
// A whole text as a time of the given style; a text without a date part reads as
// a time on 1 January 1970.
std::optional<CivilTime> parseTime(std::u16string_view text, TextStyle style);

} // namespace Quelmarsh::CmPlatform
