/*
 * Converts between wall-clock fields and localized texts through ICU. Formatting turns the fields
 * into an instant that a formatter prints; parsing reads an instant and splits it into fields
 * again. Calendar and formatter both use the host's time zone, so the fields keep their wall-clock
 * meaning on the way through the instant. Failures come back as an empty text or nullopt.
 */
#include "cm/platform/localedates.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>

namespace Quelmarsh::CmPlatform
{

namespace
{

// "de_DE.UTF-8@euro" → "de_DE"; the C locale → US English without local habits.
icu::Locale userLocale()
{
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
    {
        const char* value = std::getenv(variable);
        // A variable that is set but empty is passed over like an unset one.
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    std::string id = name ? name : "";
    id = id.substr(0, id.find_first_of(".@"));
    // Tested after the cut, so that "C.UTF-8", by now "C", is caught as well.
    if (id.empty() || id == "C" || id == "POSIX") id = "en_US_POSIX";
    return icu::Locale(id.c_str());
}

icu::DateFormat::EStyle icuStyle(TextStyle style)
{
    switch (style)
    {
    case TextStyle::kMedium:
        return icu::DateFormat::kMedium;
    case TextStyle::kLong:
        return icu::DateFormat::kLong;
    case TextStyle::kFull:
        return icu::DateFormat::kFull;
    case TextStyle::kShort:
        break;
    }
    return icu::DateFormat::kShort;
}

// The formatter in the system time zone as it is now (TZ may have changed).
std::unique_ptr<icu::DateFormat> inSystemZone(icu::DateFormat* format)
{
    std::unique_ptr<icu::DateFormat> owned(format);
    // The formatter takes ownership of the zone object.
    if (owned) owned->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    return owned;
}

std::unique_ptr<icu::Calendar> systemCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::detectHostTimeZone(), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

std::optional<UDate> instantOf(const CivilTime& when)
{
    auto calendar = systemCalendar();
    if (!calendar) return std::nullopt;
    // A new calendar holds the current time; without clearing, its milliseconds would stay in the
    // instant.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, when.year);
    // ICU counts months from 0, so January goes in as 0.
    calendar->set(UCAL_MONTH, when.month - 1);
    calendar->set(UCAL_DATE, when.day);
    calendar->set(UCAL_HOUR_OF_DAY, when.hour);
    calendar->set(UCAL_MINUTE, when.minute);
    calendar->set(UCAL_SECOND, when.second);
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is lenient by default: month 13 of 2023 gives January 2024 rather than a
    // failure.
    UDate instant = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return instant;
}

std::optional<CivilTime> fieldsOf(UDate instant)
{
    auto calendar = systemCalendar();
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(instant, status);
    CivilTime when;
    when.year = calendar->get(UCAL_EXTENDED_YEAR, status);
    when.month = calendar->get(UCAL_MONTH, status) + 1;
    when.day = calendar->get(UCAL_DATE, status);
    when.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    when.minute = calendar->get(UCAL_MINUTE, status);
    when.second = calendar->get(UCAL_SECOND, status);
    // ICU calls do nothing once the status holds a failure, so one check covers all the reads
    // above.
    if (U_FAILURE(status)) return std::nullopt;
    return when;
}

std::u16string format(icu::DateFormat* rawFormat, const CivilTime& when)
{
    // Takes ownership first, so the formatter is freed on the early return too.
    auto formatter = inSystemZone(rawFormat);
    auto instant = instantOf(when);
    if (!formatter || !instant) return {};
    icu::UnicodeString text;
    formatter->format(*instant, text);
    // The length is passed because ICU's buffer need not end in a NUL.
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

std::optional<CivilTime> parse(icu::DateFormat* rawFormat, std::u16string_view text)
{
    auto formatter = inSystemZone(rawFormat);
    if (!formatter) return std::nullopt;
    icu::UnicodeString source(text.data(), static_cast<int32_t>(text.size()));
    icu::ParsePosition position(0);
    UDate instant = formatter->parse(source, position);
    // Reading may stop early without an error: if 8 of 10 units were read, the index is 8 and the
    // text is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
    return fieldsOf(instant);
}

} // namespace

std::u16string formatDate(const CivilTime& when, TextStyle style)
{
    // The locale is looked up on each call, so a changed environment counts from the next one.
    return format(icu::DateFormat::createDateInstance(icuStyle(style), userLocale()), when);
}

std::u16string formatTime(const CivilTime& when, TextStyle style)
{
    return format(icu::DateFormat::createTimeInstance(icuStyle(style), userLocale()), when);
}

std::optional<CivilTime> parseDate(std::u16string_view text)
{
    return parse(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, userLocale()), text);
}

std::optional<CivilTime> parseTime(std::u16string_view text, TextStyle style)
{
    return parse(icu::DateFormat::createTimeInstance(icuStyle(style), userLocale()), text);
}

} // namespace Quelmarsh::CmPlatform
