/*
 * Exercises a date class that holds one day number and derives day, month, year, weekday and day
 * of the year from it. The first test pins the conversion to fixed day numbers; later tests lean
 * on it by comparing a result with the day number of a second date built from day, month and year.
 * Day number 0 stands for no date and is what the refused constructions below give. The rest
 * covers the setters, creation through the class factory, the stored bytes and the locale texts.
 */
#include "cm/cmdate.h"

#include "base/classfactory.h"
#include "base/fstring.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::ScopedEnvironment;
using Testing::TestArchive;

// One calendar date and the day number it must give; a julian of 0 means the date must be refused.
struct DayCase
{
    int32 day, month, year;
    uint32 julian;
};

TEST(CmDate, MakesDayNumbersAndRefusesDaysThatDoNotExist)
{
    // 1 January 1901 is 2415021 + 365 = 2415386, as 1900 has no leap day. That is also why 29
    // February gives 0 for 1900 but a day number for 2000.
    const DayCase cases[] = {
        {1, 1, 1900, 2415021}, {31, 12, 1899, 2415020}, {1, 1, 0, 2415021}, // two-digit years are 19xx
        {1, 1, 1901, 2415386}, {29, 2, 2000, 2451604},  {1, 3, 2000, 2451605}, {29, 2, 1900, 0},
        {29, 2, 2001, 0},      {1, 13, 2000, 0},        {1, 0, 2000, 0},       {0, 1, 2000, 0},
        {32, 1, 2000, 0},      {31, 4, 2000, 0},        {-1, 1, 2000, 0},
    };
    for (const DayCase& c : cases)
        EXPECT_EQ(CmDate::makeJulian(c.day, c.month, c.year), c.julian)
            << c.day << "." << c.month << "." << c.year;
}

TEST(CmDate, EveryDayOfTwoCenturiesReadsBackAsItsOwnCalendarDate)
{
    // Only the first day number comes from makeJulian; after that the loop counts up by one a day,
    // so a gap or a repeated day fails at the date where it occurs. The range holds the leap year
    // 2000 and the common year 2100.
    uint32 expected = CmDate::makeJulian(1, 1, 1901);
    int32 dayOfYear = 0;
    for (int32 year = 1901; year <= 2100; ++year, dayOfYear = 0)
        for (int32 month = 1; month <= 12; ++month)
            for (int32 day = 1; day <= CmDate::daysInMonth(month, year); ++day, ++expected)
            {
                CmDate date(day, month, year);
                ASSERT_EQ(date.julian(), expected) << day << "." << month << "." << year;
                int32 m = 0, d = 0, y = 0;
                // getMDY fills month, day, year, while the constructor takes day, month, year.
                date.getMDY(m, d, y);
                ASSERT_EQ(d, day);
                ASSERT_EQ(m, month);
                ASSERT_EQ(y, year);
                // The increment happens inside the assertion, once for each day, and the next line
                // needs the new value to build the same date from day of the year and year.
                ASSERT_EQ(date.dayOfYear(), ++dayOfYear);
                ASSERT_EQ(CmDate(dayOfYear, year).julian(), expected);
            }
}

TEST(CmDate, WeekdaysNamesAndDaysOfTheYear)
{
    CmDate monday(CmDate::kJulian1900);
    EXPECT_EQ(monday.weekDay(), 1);
    EXPECT_STREQ(monday.dayName(), "Monday");
    EXPECT_STREQ(monday.monthName(), "January");
    // The day number 2415021 is a multiple of 7, so the remainder for a Monday is 0, one less than
    // its weekday number.
    EXPECT_EQ(monday.hash(7), monday.weekDay() - 1);
    EXPECT_EQ(CmDate(6, 11, 1994).weekDay(), 7);

    // Leap years show from March on: 1 March is day 31 + 28 + 1 = 60 in 2001 and day 61 in 2000.
    EXPECT_EQ(CmDate(31, 12, 2000).dayOfYear(), 366);
    EXPECT_EQ(CmDate(1, 3, 2001).dayOfYear(), 60);
    EXPECT_EQ(CmDate(15, 5, 2000).firstDayOfMonth(3), 61);
    EXPECT_EQ(CmDate(15, 5, 2001).firstDayOfMonth(3), 60);
    // Without an argument the date's own month is used, here March; a month outside the year gives
    // 0.
    EXPECT_EQ(CmDate(15, 3, 2001).firstDayOfMonth(), 60);
    EXPECT_EQ(CmDate(15, 3, 2001).firstDayOfMonth(13), 0);
    EXPECT_EQ(CmDate::nameOfMonth(0), nullptr);
    EXPECT_EQ(CmDate::nameOfDay(8), nullptr);

    // Days of the year count from 1900 for years up to 100; year 0 lands in 1901.
    EXPECT_EQ(CmDate(1, 100).julian(), CmDate(1, 1, 2000).julian());
    EXPECT_EQ(CmDate(1, 99).julian(), CmDate(1, 1, 1999).julian());
    EXPECT_EQ(CmDate(5, 0).julian(), 5u + 2415386u);
}

TEST(CmDate, FindsThePreviousWeekday)
{
    CmDate tuesday(7, 3, 2000);
    ASSERT_EQ(tuesday.weekDay(), 2);
    // The search goes strictly backwards from Tuesday 7 March: Monday is one day back, Sunday two,
    // Wednesday six, and Tuesday itself a full seven.
    EXPECT_EQ(CmDate(tuesday, 1).julian(), CmDate(6, 3, 2000).julian());
    EXPECT_EQ(CmDate(tuesday, 2).julian(), CmDate(29, 2, 2000).julian()); // a week earlier
    EXPECT_EQ(CmDate(tuesday, 7).julian(), CmDate(5, 3, 2000).julian());
    EXPECT_EQ(CmDate(tuesday, u"wednesday").julian(), CmDate(1, 3, 2000).julian());
    // A weekday number outside 1 to 7 or a shortened name leaves the new date at day number 0.
    EXPECT_EQ(CmDate(tuesday, 0).julian(), 0u);
    EXPECT_EQ(CmDate(tuesday, u"Tue").julian(), 0u);
}

TEST(CmDate, ReadsWholeNamesInAnyCase)
{
    EXPECT_EQ(CmDate::monthFromName(u"march"), 3);
    EXPECT_EQ(CmDate::monthFromName(u"mARcH"), 3);
    // The name must match from its first to its last letter, so neither a prefix nor a longer word
    // counts; 0 is no month.
    EXPECT_EQ(CmDate::monthFromName(u"Mar"), 0);
    EXPECT_EQ(CmDate::monthFromName(u"marchx"), 0);
    EXPECT_EQ(CmDate::monthFromName(nullptr), 0);
    EXPECT_EQ(CmDate::dayOfWeekFromName(u"Sunday"), 7);
    EXPECT_EQ(CmDate(29, u"february", 2000).julian(), CmDate(29, 2, 2000).julian());
}

TEST(CmDate, SettersRefuseDaysThatDoNotExistAndKeepTheDate)
{
    CmDate february(10, 2, 2001);
    // February 2001 has 28 days. A refused setter must leave the old date whole, which the day
    // number checks after the refusals.
    EXPECT_EQ(february.setDay(31), kResultFalse);
    EXPECT_EQ(february.setDay(0), kResultFalse);
    EXPECT_EQ(february.julian(), CmDate(10, 2, 2001).julian());
    EXPECT_EQ(february.setDay(28), kResultOk);
    EXPECT_EQ(february.dayOfMonth(), 28);

    CmDate january(31, 1, 2001);
    // setMonth keeps the day, and 31 February does not exist; March has a 31st and is accepted.
    EXPECT_EQ(january.setMonth(2), kResultFalse);
    EXPECT_EQ(january.setMonth(13), kResultFalse);
    EXPECT_EQ(january.julian(), CmDate(31, 1, 2001).julian());
    EXPECT_EQ(january.setMonth(3), kResultOk);
    EXPECT_EQ(january.julian(), CmDate(31, 3, 2001).julian());

    CmDate leapDay(29, 2, 2000);
    // 29 February can move only to another leap year, so 2001 is refused and 2004 taken.
    EXPECT_EQ(leapDay.setYear(2001), kResultFalse);
    EXPECT_EQ(leapDay.julian(), CmDate(29, 2, 2000).julian());
    EXPECT_EQ(leapDay.setYear(2004), kResultOk);
    EXPECT_EQ(leapDay.year(), 2004);
}

TEST(CmDate, IsOfferedAsTheDateInterfacesAndCreatedByTheirIds)
{
    // The factory's object arrives with a reference that the test gives back at the end.
    FUnknown* created = ClassFactory::instance()->createObject(&IDate::iid);
    ASSERT_NE(created, nullptr);
    CmDate* fresh = castToObject<CmDate>(created);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->julian(), 0u);
    // The cast down from FUnknown holds only if the factory returned the FUnknown base of the
    // IDateModifier part, which the comparison checks.
    EXPECT_EQ(static_cast<IDateModifier*>(created), static_cast<IDateModifier*>(fresh));

    CmDate date(6, 11, 1994);
    IDate* face = queryInterfaceOf<IDate>(static_cast<CmObject*>(&date));
    ASSERT_NE(face, nullptr);
    int32 month = 0, year = 0;
    face->getMonth(month);
    face->getYear(year);
    EXPECT_EQ(month, 11);
    EXPECT_EQ(year, 1994);
    // The query added one reference to the initial one; face gives it back before date leaves the
    // stack.
    EXPECT_EQ(date.getRefCount(), 2);
    face->release();
    created->release();
}

TEST(CmDate, EqualOrderedAndStoredByDayNumber)
{
    CmDate a(1, 1, 2000), b(1, 1, 2000), later(2, 1, 2000);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.compare(&later), -1);
    EXPECT_EQ(later.compare(&a), 1);

    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    ASSERT_TRUE(CmDate(CmDate::kJulian1900).store(&writer));
    // 2415021 is 0x0024D9AD, written as four bytes with the lowest first.
    EXPECT_EQ(out.bytes, (std::vector<uint8>{0xAD, 0xD9, 0x24, 0x00}));

    ByteVectorStream in(out.bytes);
    TestArchive reader(&in, 0, nullptr);
    CmDate restored;
    ASSERT_TRUE(restored.restore(&reader));
    EXPECT_EQ(restored.julian(), CmDate::kJulian1900);
    // The first restore used up all four bytes, so a second one must report failure.
    EXPECT_FALSE(restored.restore(&reader)) << "nothing left to read";
}

TEST(CmDate, TodayIsTheLocalDate)
{
    // The clock is read before setToday because the difference below is unsigned: a date earlier
    // than this reading would wrap to a huge value and fail.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    CmDate today;
    today.setToday();
    // The day may turn between the two readings.
    EXPECT_LE(today.julian() - CmDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900).julian(), 1u);
}

TEST(CmDate, LocaleTextsReadBackAsTheSameDate)
{
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"})
    {
        ScopedEnvironment environment;
        environment.set("LC_ALL", locale);
        // The zone is spelled out as a rule, one hour ahead of UTC with summer time from March to
        // October, so 14 July falls in summer time.
        environment.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        CmDate date(14, 7, 2021);
        String shortText, longText;
        ASSERT_TRUE(date.getText(shortText, 0));
        date.getText(longText, 2);
        EXPECT_FALSE(shortText.isEmpty()) << locale;
        EXPECT_NE(shortText.compare(longText), 0) << locale;

        CmDate parsed;
        ASSERT_TRUE(parsed.fromLocaleString(shortText.text16())) << locale;
        EXPECT_EQ(parsed.julian(), date.julian()) << locale;
        // Text that cannot be read is refused and leaves the date parsed before in place.
        EXPECT_FALSE(parsed.fromLocaleString(u"no date")) << locale;
        EXPECT_EQ(parsed.julian(), date.julian()) << locale;

        char16 buffer[128];
        EXPECT_EQ(date.getText(0, buffer), kResultOk);
        EXPECT_EQ(ConstString(buffer).compare(shortText), 0);
    }
}

} // namespace
} // namespace Quelmarsh
