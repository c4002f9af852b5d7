/*
 * Keeps a point in time as one unsigned count of seconds from the start of 1901, without daylight
 * saving. Wall-clock input has the daylight shift subtracted in setWallTime, and the hour, minute,
 * second, date and text getters add it back. A count below one day also serves as a bare time of
 * day, and the duration functions read the same count as a length. Comparing, hashing and storing
 * use the plain count, so they do not depend on the shift.
 */
#include "cm/cmtime.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstring.h"
#include "cm/platform/localedates.h"
#include "cm/platform/systemtimezone.h"
#include "framework/services/uformatedvalue.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <algorithm>
#include <ctime>

namespace Quelmarsh
{

namespace
{

// From 1 January 1901 to 1 January 1970.
constexpr int64 kSecondsTo1970 = int64(2440588 - CmTime::kEpochJulian) * CmTime::kSecondsPerDay;

constexpr const char8* kDayAbbreviations[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char8* kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

FUnknown* createTimeInterface()
{
    return static_cast<ITime*>(new CmTime);
}

// Out-of-range styles are pulled to the nearest end before the cast: -1 becomes 0 and 7 becomes 3.
CmPlatform::TextStyle timeStyle(int32 style)
{
    return static_cast<CmPlatform::TextStyle>(std::clamp(style, 0, 3));
}

} // namespace

MetaClass CmTime::metaClassRecord("CmTime", &createCmObject<CmTime>, nullptr, &CmObject::metaClassRecord);
MetaClass CmTime::timeInterfaceRecord(nullptr, &createTimeInterface, &ITime::iid);

// No date is involved and no shift is subtracted: 1, 2, 3 gives 3723.
CmTime::CmTime(int32 hour, int32 minute, int32 second)
    : secondCount(static_cast<uint32>(hour) * 3600 + static_cast<uint32>(minute) * 60 +
                  static_cast<uint32>(second))
{
}

CmTime::CmTime(const CmDate& date, int32 hour, int32 minute, int32 second, bool correctForDaylightSaving)
{
    setWallTime(date, hour, minute, second, correctForDaylightSaving);
}

CmTime::CmTime(const CmDate& date, const CmTime& timeOfDay)
{
    // The wall reading is carried over, not the raw count, so the clock time stays the same even
    // when the two dates differ in daylight saving.
    const uint32 wall = timeOfDay.wallSecondsOfDay();
    setWallTime(date, static_cast<int32>(wall / 3600), static_cast<int32>(wall % 3600 / 60),
                static_cast<int32>(wall % 60), true);
}

// Puts the shift into the count itself, so that the raw fields of the copy read as wall-clock
// time. The wall getters would add a shift once more.
CmTime::CmTime(const CmTime& other, LocalWallClock)
    : secondCount(other.secondCount + static_cast<uint32>(other.daylightShift()))
{
}

void CmTime::setWallTime(const CmDate& date, int32 hour, int32 minute, int32 second, bool correct)
{
    // The 32-bit count spans about 136 years, so dates must lie between 1901 and early 2037.
    secondCount = (date.julian() - kEpochJulian) * kSecondsPerDay + static_cast<uint32>(hour) * 3600 +
                  static_cast<uint32>(minute) * 60 + static_cast<uint32>(second);
    // The shift is looked up from the count just stored, so the assignment above must come first.
    // With a shift of 3600, 14:30 is stored as 13:30, and getHour adds the hour back.
    if (correct) secondCount -= static_cast<uint32>(daylightShift());
}

int32 CmTime::daylightShift() const
{
    // The platform call takes seconds from 1970. The subtraction is done in 64 signed bits because
    // earlier times come out negative.
    return CmPlatform::daylightShiftAt(int64(secondCount) - kSecondsTo1970);
}

uint32 CmTime::wallSecondsOfDay() const
{
    return (secondCount + static_cast<uint32>(daylightShift())) % kSecondsPerDay;
}

tresult CmTime::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == ITime::iid)
    {
        addRef();
        *object = static_cast<ITime*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

bool CmTime::isEqual(const CmObject* other) const
{
    if (other && other->isTypeOf("CmTime", true))
        return static_cast<const CmTime*>(other)->secondCount == secondCount;
    return other == this;
}

int32 CmTime::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmTime", true)) return CmObject::compare(other);
    const uint32 theirs = static_cast<const CmTime*>(other)->secondCount;
    // Compared rather than subtracted, since the difference of two unsigned counts need not fit a
    // signed result.
    return secondCount == theirs ? 0 : (secondCount > theirs ? 1 : -1);
}

int32 CmTime::hash(uint32 bucketCount) const
{
    return bucketCount == 0 ? 0 : static_cast<int32>(secondCount % bucketCount);
}

// Writes the uncorrected count; the shift is worked out again wherever the value is shown.
bool CmTime::store(FArchive* archive)
{
    return archive && archive->getStream()->writeInt32u(secondCount);
}

bool CmTime::restore(FArchive* archive)
{
    // Read into a local first, so a failed read leaves the old time in place.
    uint32 read = 0;
    if (!archive || !archive->getStream()->readInt32u(read)) return false;
    secondCount = read;
    return true;
}

tresult CmTime::getHour(int32& hour)
{
    hour = static_cast<int32>(wallSecondsOfDay() / 3600);
    return kResultOk;
}

tresult CmTime::getMinute(int32& minute)
{
    minute = static_cast<int32>(wallSecondsOfDay() % 3600 / 60);
    return kResultOk;
}

tresult CmTime::getSecond(int32& second)
{
    second = static_cast<int32>(wallSecondsOfDay() % 60);
    return kResultOk;
}

tresult CmTime::setToCurrentTimeOfDay()
{
    time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local))
    {
        // Falls back to one second into 1970 when the current time cannot be converted, so the
        // fields are still filled from a valid time.
        now = 1;
        localtime_r(&now, &local);
    }
    // Keeps only the local time of day and drops the date: 14:05:09 gives 50709.
    secondCount = static_cast<uint32>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return kResultOk;
}

tresult CmTime::getDate(FUnknown* date)
{
    CmDate* target = castToObject<CmDate>(date);
    // The caller supplies the CmDate to fill; an object of another type is refused.
    if (!target) return kInvalidArgument;
    *target = getDate();
    return kResultOk;
}

CmDate CmTime::getDate() const
{
    // Divides the same shifted sum whose remainder wallSecondsOfDay returns, so date and time
    // change together at midnight. A stored 23:30 with a shift of 3600 reads as 00:30 on the next
    // day.
    return CmDate((secondCount + static_cast<uint32>(daylightShift())) / kSecondsPerDay + kEpochJulian);
}

bool CmTime::getText(String& out, int32 style) const
{
    CmDate date = getDate();
    // A count below one day carries no date of its own, so the formatter is given today's.
    if (secondCount < kSecondsPerDay) date.setToday();
    const uint32 wall = wallSecondsOfDay();
    CmPlatform::CivilTime when{date.year(),
                               date.month(),
                               date.dayOfMonth(),
                               static_cast<int32>(wall / 3600),
                               static_cast<int32>(wall % 3600 / 60),
                               static_cast<int32>(wall % 60)};
    std::u16string text = CmPlatform::formatTime(when, timeStyle(style));
    out.assign(text.c_str(), static_cast<int32>(text.size()));
    return true;
}

void CmTime::durationText(String& out, int32 style) const
{
    out.assign(u"");
    // The whole count is the length, with no shift added: 90 means ninety seconds. Any style other
    // than 0 sets the formatter's flag.
    UFormatedValue::formatDuration(out, secondCount, style != 0);
}

void CmTime::appendDurationText(String& out, int32 style) const
{
    // Formatted into a separate text so that what out already holds is kept.
    String text;
    UFormatedValue::formatDuration(text, secondCount, style != 0);
    out.append(text);
}

bool CmTime::fromLocaleString(const char16* text)
{
    if (!text) return false;
    using CmPlatform::TextStyle;
    // Tried from the fullest style to the shortest; the first that parses wins. If none does, the
    // stored time is unchanged.
    for (TextStyle style : {TextStyle::kFull, TextStyle::kLong, TextStyle::kMedium, TextStyle::kShort})
    {
        auto parsed = CmPlatform::parseTime(text, style);
        if (!parsed) continue;
        // 1 January 1970 is taken to mean that the text had no date, so just the time of day is
        // kept: 7:05 gives 25500. Other dates go through setWallTime with the daylight correction.
        if (parsed->year == 1970 && parsed->month == 1 && parsed->day == 1)
            secondCount = static_cast<uint32>(parsed->hour * 3600 + parsed->minute * 60 + parsed->second);
        else
            setWallTime(CmDate(parsed->day, parsed->month, parsed->year), parsed->hour, parsed->minute,
                        parsed->second, true);
        return true;
    }
    return false;
}

bool CmTime::toGMTString(const CmDate& date, const CmTime& time, String& out)
{
    const int32 month = date.month();
    // Uses fixed English names, not the locale's, and the raw time fields without daylight shift,
    // giving for example "Mon, 05 Jan 2015 09:07:03 GMT". weekDay must be 1 for Monday to 7 for
    // Sunday, as it indexes the table unchecked; a month outside 1 to 12 leaves its name empty.
    out.printf("%s, %02d %s %d %02d:%02d:%02d GMT", kDayAbbreviations[date.weekDay() - 1], date.dayOfMonth(),
               month >= 1 && month <= 12 ? kMonthAbbreviations[month - 1] : "", date.year(), time.rawHour(),
               time.rawMinute(), time.rawSecond());
    return true;
}

bool CmTime::storeAttributes(FAttributes* attributes)
{
    return attributes && attributes->setInt("Seconds", secondCount);
}

bool CmTime::restoreAttributes(FAttributes* attributes)
{
    return attributes && attributes->getUInt32("Seconds", secondCount);
}

} // namespace Quelmarsh
