/*
 * Converts between calendar dates and a single day number, the one field a date holds. makeJulian
 * turns day, month and year into the number and answers 0 for a date that does not exist; parts
 * does the reverse. The setters for day, month and year take the date apart, replace one part and
 * put it together again, keeping the old number when the new date is refused. Names are first
 * looked up as numbers, and both stored forms carry the bare day number.
 */
#include "cm/cmdate.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstring.h"
#include "cm/platform/localedates.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <algorithm>
#include <ctime>

namespace Quelmarsh
{

namespace
{

constexpr int32 kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// For common years; firstDayOfMonth adds 1 from March on in a leap year, so March 2000 begins on
// day 61.
constexpr int32 kFirstDayOfMonth[12] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr const char8* kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
constexpr const char8* kMonthNames[12] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
// indexOfName upper-cases only the name it is given, so this table and the next must stay in
// capitals and in calendar order.
constexpr const char8* kUpperDayNames[7] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                            "FRIDAY", "SATURDAY", "SUNDAY"};
constexpr const char8* kUpperMonthNames[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                               "MAY",       "JUNE",     "JULY",     "AUGUST",
                                               "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

// All day arithmetic is unsigned 32-bit, so that nonsense input wraps instead of
// overflowing.
uint32 fullYear(uint32 year)
{
    // 99 becomes 1999 while 100 stays 100. A negative year arrives as a large unsigned number and
    // is not shifted.
    return year < 100 ? year + 1900 : year;
}

// Day number of 31 December of the year before y.
uint32 dayBeforeYear(uint32 previousYear)
{
    // For 1899: 36159 + 657436 + 1721425 = 2415020, the day before 1 January 1900.
    uint32 y = fullYear(previousYear);
    return ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + 1721425;
}

// The 1-based index of the upper-cased name in the table, 0 when none.
template <size_t N>
int32 indexOfName(const char16* name, const char8* const (&names)[N])
{
    if (!name) return 0;
    String upper(name);
    upper.toUpper();
    for (size_t i = 0; i < N; ++i)
        if (upper.compare(ConstString(names[i])) == 0) return static_cast<int32>(i) + 1;
    return 0;
}

FUnknown* createDateInterface()
{
    // The conversion goes through IDateModifier, so the factory hands out the same face as
    // queryInterface does for the two date ids.
    return static_cast<IDateModifier*>(new CmDate);
}

} // namespace

MetaClass CmDate::metaClassRecord("CmDate", &createCmObject<CmDate>, nullptr, &CmObject::metaClassRecord);
MetaClass CmDate::dateInterfaceRecord(nullptr, &createDateInterface, &IDate::iid);
MetaClass CmDate::dateModifierInterfaceRecord(nullptr, &createDateInterface, &IDateModifier::iid);

CmDate::CmDate(int32 day, const char16* monthName, int32 year)
    : julianDay(makeJulian(day, monthFromName(monthName), year))
{
}

CmDate::CmDate(int32 dayOfYear, int32 year)
{
    const uint32 d = static_cast<uint32>(dayOfYear);
    const uint32 y = static_cast<uint32>(year);
    if (year == 0)
    {
        // Not 1900 as makeJulian would read it: stored dates made this way rely on it.
        julianDay = d + 2415386;
        return;
    }
    // Year 100 means 2000 here, whereas makeJulian takes it literally. Day 60 of 2000 has 1999 as
    // previous year: 60 + 693960 + 36159 + 1721425 = 2451604, which is 29 February 2000.
    const uint32 previous = y <= 100 ? y + 1899 : y - 1;
    julianDay = d + ((previous / 100) * 146097) / 4 + ((previous % 100) * 1461) / 4 + 1721425;
}

CmDate::CmDate(const CmDate& from, int32 weekday)
{
    // Leaves the day number at its initial 0. An unknown weekday name ends here too, since
    // dayOfWeekFromName gives 0 for it.
    if (weekday < 1 || weekday > 7) return;
    const uint32 w = static_cast<uint32>(weekday);
    // The remainder by 7 is 0 on a Monday, and the step back is 1 to 7 days, so the result is not
    // the same day. From Monday 2415021, weekday 7 steps back (0 - 7 + 7) % 7 + 1 = 1 day and
    // weekday 1 steps back 7. Adding 7 undoes the unsigned wrap before the remainder is taken.
    julianDay = from.julianDay - (((from.julianDay % 7) - w + 7) % 7 + 1);
}

CmDate::CmDate(const CmDate& from, const char16* weekdayName) : CmDate(from, dayOfWeekFromName(weekdayName))
{
}

tresult CmDate::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IDate::iid || interfaceId == IDateModifier::iid)
    {
        addRef();
        *object = static_cast<IDateModifier*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool CmDate::isEqual(const CmObject* other) const
{
    if (other && other->isTypeOf("CmDate", true))
        return static_cast<const CmDate*>(other)->julianDay == julianDay;
    return other == this;
}

int32 CmDate::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmDate", true)) return CmObject::compare(other);
    const uint32 theirs = static_cast<const CmDate*>(other)->julianDay;
    // Compared rather than subtracted, because a large unsigned difference would change sign as an
    // int32.
    return julianDay == theirs ? 0 : (julianDay > theirs ? 1 : -1);
}

int32 CmDate::hash(uint32 bucketCount) const
{
    return bucketCount == 0 ? 0 : static_cast<int32>(julianDay % bucketCount);
}

bool CmDate::store(FArchive* archive)
{
    return archive && archive->getStream()->writeInt32u(julianDay);
}

bool CmDate::restore(FArchive* archive)
{
    // Read into a local first, so that a failed read leaves the date as it was.
    uint32 read = 0;
    if (!archive || !archive->getStream()->readInt32u(read)) return false;
    julianDay = read;
    return true;
}

CmDate::Parts CmDate::parts() const
{
    // Works in years that begin on 1 March, as makeJulian does. For 2415021: t = 2775607, c = 18,
    // r = 145861 | 3 = 145863, k = 1532, p = 10, day (2 + 5) / 5 = 1 and y = 99 + 1800 = 1899.
    // Meaningful from day number 1721120 (1 March of year 0); below it the subtraction wraps.
    const uint32 t = 4 * julianDay - 6884477;
    const uint32 c = t / 146097;
    const uint32 r = (t - c * 146097) | 3;
    const uint32 k = ((r % 1461) + 4) / 4 * 5 - 3;
    const uint32 p = k / 153;
    Parts result;
    result.day = static_cast<int32>((k % 153 + 5) / 5);
    uint32 y = r / 1461 + 100 * c;
    // p counts months from March as 0, so 10 and 11 are January and February of the next calendar
    // year: p = 10 turns 1899 into month 1 of 1900.
    if (p >= 10)
    {
        result.month = static_cast<int32>(p - 9);
        ++y;
    }
    else
        result.month = static_cast<int32>(p + 3);
    result.year = static_cast<int32>(y);
    return result;
}

int32 CmDate::dayOfMonth() const
{
    return parts().day;
}

int32 CmDate::month() const
{
    return parts().month;
}

int32 CmDate::year() const
{
    return parts().year;
}

void CmDate::getMDY(int32& outMonth, int32& outDay, int32& outYear) const
{
    Parts p = parts();
    outMonth = p.month;
    outDay = p.day;
    outYear = p.year;
}

int32 CmDate::dayOfYear() const
{
    return static_cast<int32>(julianDay - dayBeforeYear(static_cast<uint32>(year()) - 1));
}

int32 CmDate::firstDayOfMonth(int32 m) const
{
    if (m < 1 || m > 12) return 0;
    return kFirstDayOfMonth[m - 1] + (m >= 3 && isLeapYear() ? 1 : 0);
}

tresult CmDate::getDay(int32& day)
{
    day = dayOfMonth();
    return kResultOk;
}

tresult CmDate::getMonth(int32& m)
{
    m = month();
    return kResultOk;
}

tresult CmDate::getYear(int32& y)
{
    y = year();
    return kResultOk;
}

tresult CmDate::setToday()
{
    time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local))
    {
        // Without a local time for the clock's value, the date falls back to one second after the
        // system's epoch.
        now = 1;
        localtime_r(&now, &local);
    }
    julianDay = makeJulian(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return kResultOk;
}

tresult CmDate::getText(int32 style, char16* buffer)
{
    if (!buffer) return kInvalidArgument;
    String text;
    getText(text, style);
    text.copyTo16(buffer, 0, 127);
    return kResultOk;
}

bool CmDate::getText(String& out, int32 style) const
{
    using CmPlatform::TextStyle;
    const TextStyle textStyle =
        style == 1 ? TextStyle::kMedium : (style == 2 ? TextStyle::kLong : TextStyle::kShort);
    Parts p = parts();
    std::u16string text = CmPlatform::formatDate({p.year, p.month, p.day, 0, 0, 0}, textStyle);
    out.assign(text.c_str(), static_cast<int32>(text.size()));
    return true;
}

bool CmDate::fromLocaleString(const char16* text)
{
    if (!text) return false;
    auto parsed = CmPlatform::parseDate(text);
    if (!parsed) return false;
    julianDay = makeJulian(parsed->day, parsed->month, parsed->year);
    return true;
}

tresult CmDate::setDay(int32 day)
{
    Parts p = parts();
    if (day <= 0 || day > daysInMonth(p.month, p.year)) return kResultFalse;
    julianDay = makeJulian(day, p.month, p.year);
    return kResultOk;
}

tresult CmDate::setMonth(int32 m)
{
    Parts p = parts();
    // makeJulian judges the new combination; its 0 must be tested before the assignment, or a
    // refused month would wipe out the date.
    const uint32 moved = makeJulian(p.day, m, p.year);
    if (moved == 0) return kResultFalse;
    julianDay = moved;
    return kResultOk;
}

tresult CmDate::setYear(int32 y)
{
    Parts p = parts();
    const uint32 moved = makeJulian(p.day, p.month, y);
    if (moved == 0) return kResultFalse;
    julianDay = moved;
    return kResultOk;
}

uint32 CmDate::makeJulian(int32 day, int32 month, int32 year)
{
    const uint32 y0 = fullYear(static_cast<uint32>(year));
    if (day <= 0 || month < 1 || month > 12) return 0;
    // Passes y0 and not year, because isLeapYear takes years literally: year 0 would count as a
    // leap year, 1900 does not.
    if (day > daysInMonth(month, static_cast<int32>(y0))) return 0;
    const uint32 d = static_cast<uint32>(day);
    uint32 y, m;
    // Counting from March puts the leap day at the end of the year, so the month formula below
    // needs no leap case. January and February become months 10 and 11 of the year before.
    if (month <= 2)
    {
        y = y0 - 1;
        m = static_cast<uint32>(month) + 9;
    }
    else
    {
        y = y0;
        m = static_cast<uint32>(month) - 3;
    }
    // 1461 / 4 is the mean year within a century, 146097 / 4 the mean Gregorian century, and (153
    // * m + 2) / 5 the days before month m. For 1 January 1900, y = 1899 and m = 10: 1 + 36159 +
    // 657436 + 306 + 1721119 = 2415021.
    return d + ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + (153 * m + 2) / 5 + 1721119;
}

int32 CmDate::daysInMonth(int32 month, int32 year)
{
    if (month < 1 || month > 12) return 0;
    return kDaysPerMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

bool CmDate::isLeapYear(int32 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

const char8* CmDate::nameOfDay(int32 weekday)
{
    return weekday >= 1 && weekday <= 7 ? kDayNames[weekday - 1] : nullptr;
}

const char8* CmDate::nameOfMonth(int32 month)
{
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : nullptr;
}

int32 CmDate::dayOfWeekFromName(const char16* name)
{
    return indexOfName(name, kUpperDayNames);
}

int32 CmDate::monthFromName(const char16* name)
{
    return indexOfName(name, kUpperMonthNames);
}

bool CmDate::storeAttributes(FAttributes* attributes)
{
    return attributes && attributes->setInt("Julian", julianDay);
}

bool CmDate::restoreAttributes(FAttributes* attributes)
{
    return attributes && attributes->getUInt32("Julian", julianDay);
}

} // namespace Quelmarsh
