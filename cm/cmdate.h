#pragma once

#include "base/idate.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class String;

// A calendar date kept as one Julian day number (2415021 is Monday, 1 January 1900;
// 0 means no valid date) from which day, month, year, weekday and day of the year are
// computed in the Gregorian calendar. Years below 100 are read as 1900 + year.
// Also offered as IDate and IDateModifier. Equal, ordered and hashed by day number;
// the binary archive holds the day number as an unsigned 32-bit value.
// Weekdays count 1 (Monday) to 7 (Sunday), months 1 to 12.
class CmDate : public CmObject, public IDateModifier
{
public:
    QM_DECLARE_CM_CLASS(CmDate, CmObject)

    static constexpr uint32 kJulian1900 = 2415021;

    CmDate() = default;
    explicit CmDate(uint32 julian) : julianDay(julian) {}
    // 0 for a date that does not exist.
    CmDate(int32 day, int32 month, int32 year) : julianDay(makeJulian(day, month, year)) {}
    CmDate(int32 day, const char16* monthName, int32 year);
    // Day d of the year, d unchecked. Years up to 100 count from 1900 (100 is 2000);
    // year 0 gives day number d + 2415386, a day of 1901, as stored dates expect.
    CmDate(int32 dayOfYear, int32 year);
    // The latest date strictly before `from` on that weekday; 0 for a weekday outside 1-7.
    CmDate(const CmDate& from, int32 weekday);
    CmDate(const CmDate& from, const char16* weekdayName);
    CmDate(const CmDate& other) : CmObject(), IDateModifier(), julianDay(other.julianDay) {}
    CmDate& operator=(const CmDate& other)
    {
        julianDay = other.julianDay;
        return *this;
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // For another date by day number, else identity.
    bool isEqual(const CmObject* other) const override;
    // For another date by day number (unsigned), else by address.
    int32 compare(const CmObject* other) const override;
    int32 hash(uint32 bucketCount) const override;
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // The day number under "Julian"; restoring needs it.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmDate* clone() const override { return new CmDate(julianDay); }

    // The interfaces' operations.
    tresult getDay(int32& day) override;
    tresult getMonth(int32& month) override;
    tresult getYear(int32& year) override;
    tresult setToday() override;
    tresult getText(int32 style, char16* buffer) override;
    // Refused for day 0 or a day the month lacks.
    tresult setDay(int32 day) override;
    // Refused for a month outside 1-12 or one that lacks the date's day (31 January
    // to February); the date is then kept.
    tresult setMonth(int32 month) override;
    // Refused when the date's day does not exist in that year (29 February).
    tresult setYear(int32 year) override;

    uint32 julian() const { return julianDay; }
    int32 dayOfMonth() const;
    int32 month() const;
    int32 year() const;
    void getMDY(int32& month, int32& day, int32& year) const;
    // 1-366.
    int32 dayOfYear() const;
    // The day of the year on which the date's month, or the given month of the date's
    // year, begins; 0 for a month outside 1-12.
    int32 firstDayOfMonth() const { return firstDayOfMonth(month()); }
    int32 firstDayOfMonth(int32 month) const;
    bool isLeapYear() const { return isLeapYear(year()); }
    int32 weekDay() const { return static_cast<int32>(julianDay % 7) + 1; }
    // English names; null when out of range.
    const char8* dayName() const { return nameOfDay(weekDay()); }
    const char8* monthName() const { return nameOfMonth(month()); }
    // The date in the user's locale: style 1 medium, 2 long, any other short. Always true.
    bool getText(String& out, int32 style) const;
    // Reads a date in the locale's short style; false (and unchanged) when it does not read.
    bool fromLocaleString(const char16* text);

    // 0 when the day does not exist (day 0, month outside 1-12, day past the month's end).
    static uint32 makeJulian(int32 day, int32 month, int32 year);
    static bool isValid(int32 day, int32 month, int32 year) { return makeJulian(day, month, year) != 0; }
    // 0 for a month outside 1-12.
    static int32 daysInMonth(int32 month, int32 year);
    static bool isLeapYear(int32 year);
    static const char8* nameOfDay(int32 weekday);
    static const char8* nameOfMonth(int32 month);
    // Whole English names in any case ("march", "SUNDAY"); abbreviations give 0.
    static int32 dayOfWeekFromName(const char16* name);
    static int32 monthFromName(const char16* name);

    // The interface ids create a date with day number 0 through the class factory.
    static MetaClass dateInterfaceRecord;
    static MetaClass dateModifierInterfaceRecord;

private:
    struct Parts
    {
        int32 day;
        int32 month;
        int32 year;
    };
    Parts parts() const;

    uint32 julianDay = 0;
};

} // namespace Quelmarsh
