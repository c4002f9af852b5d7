/*
 * Checks how CmTime stores, reads, formats and parses times. Its value is a count of seconds in
 * standard time; the getters add the hour of daylight saving back, so what goes in as wall-clock
 * time comes out the same, while seconds() and rawHour() show the stored value. Tests that depend
 * on the zone use CmTimeInZone and have to call inZone before they build a time, because the
 * constructors already apply the zone's rules. The others run in whatever zone the machine has.
 */
#include "cm/cmtime.h"

#include "base/fstring.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::ScopedEnvironment;
using Testing::TestArchive;

struct Clock
{
    int32 hour, minute, second;
    bool operator==(const Clock&) const = default;
};

Clock wallClockOf(CmTime& time)
{
    Clock clock{};
    time.getHour(clock.hour);
    time.getMinute(clock.minute);
    time.getSecond(clock.second);
    return clock;
}

std::string text8(String text)
{
    return text.text8();
}

// Runs with a system time zone of its own.
class CmTimeInZone : public ::testing::Test
{
protected:
    void inZone(const char* zone) { environment.set("TZ", zone); }

    ScopedEnvironment environment;
};

TEST_F(CmTimeInZone, TimesOfDayReadBackUnchanged)
{
    // Five hours west of Greenwich, with daylight saving from the first Sunday in April to the
    // last in October.
    inZone("EST5EDT,M4.1.0,M10.5.0");
    CmTime time(1, 2, 3);
    // 1 * 3600 + 2 * 60 + 3.
    EXPECT_EQ(time.seconds(), 3723u);
    EXPECT_EQ(wallClockOf(time), (Clock{1, 2, 3}));
    EXPECT_EQ(time.rawHour(), 1);
    EXPECT_FALSE(time.isDaylightSavingTime());
}

TEST_F(CmTimeInZone, ZonesWithoutDaylightSavingNeverAddAnHour)
{
    inZone("UTC0");
    const CmDate july(15, 7, 1990);
    CmTime noon(july, 12, 0, 0);
    // The last argument false stores the hour as given, with no daylight correction; in this zone
    // both ways agree.
    EXPECT_EQ(noon.seconds(), CmTime(july, 12, 0, 0, false).seconds());
    EXPECT_FALSE(noon.isDaylightSavingTime());
    EXPECT_EQ(wallClockOf(noon), (Clock{12, 0, 0}));

    // A bare time of day counts from the epoch, so 0 to 86399 seconds all fall on the epoch day.
    EXPECT_EQ(CmTime(0, 0, 0).getDate().julian(), CmTime::kEpochJulian);
    EXPECT_EQ(CmTime(23, 59, 59).getDate().julian(), CmTime::kEpochJulian);
}

TEST_F(CmTimeInZone, SummerTimesAreStoredAsStandardTimeAndReadAsWallTime)
{
    inZone("EST5EDT,M4.1.0,M10.5.0");
    CmTime summer(CmDate(15, 7, 1990), 12, 0, 0);
    CmTime winter(CmDate(15, 1, 1990), 12, 0, 0);
    // Noon in summer is 11:00 standard time, hence 3600 seconds less, and rawHour() gives 11.
    EXPECT_EQ(summer.seconds(), CmTime(CmDate(15, 7, 1990), 12, 0, 0, false).seconds() - 3600);
    EXPECT_EQ(winter.seconds(), CmTime(CmDate(15, 1, 1990), 12, 0, 0, false).seconds());
    EXPECT_TRUE(summer.isDaylightSavingTime());
    EXPECT_FALSE(winter.isDaylightSavingTime());
    EXPECT_EQ(wallClockOf(summer), (Clock{12, 0, 0}));
    EXPECT_EQ(wallClockOf(winter), (Clock{12, 0, 0}));
    EXPECT_EQ(summer.rawHour(), 11);

    // Just before midnight the wall clock is on the next day already.
    CmTime lateEvening(CmDate(15, 7, 1990), 23, 30, 0);
    EXPECT_EQ(lateEvening.getDate().julian(), CmDate(15, 7, 1990).julian());
    // kLocalWallClock puts the hour into the value itself: the stored 22:30 becomes 23:30.
    EXPECT_EQ(CmTime(lateEvening, CmTime::kLocalWallClock).seconds(), lateEvening.seconds() + 3600);

    // A time of day placed on a summer date keeps its wall-clock reading.
    CmTime placed(CmDate(15, 7, 1990), CmTime(12, 0, 0));
    EXPECT_EQ(placed.seconds(), summer.seconds());
}

TEST_F(CmTimeInZone, DaylightSavingFollowsTheZonesOwnRules)
{
    // The last Sunday of March 2021 was the 28th.
    inZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The dates tell these rules from others: 30 March comes before the first Sunday in April, the
    // 4th, so the New York style rules used above would still give standard time. The last Sunday
    // in October 2021 is the 31st, so the 30th is still summer.
    EXPECT_TRUE(CmTime(CmDate(30, 3, 2021), 12, 0, 0).isDaylightSavingTime());
    EXPECT_FALSE(CmTime(CmDate(27, 3, 2021), 12, 0, 0).isDaylightSavingTime());
    EXPECT_TRUE(CmTime(CmDate(30, 10, 2021), 12, 0, 0).isDaylightSavingTime());
    EXPECT_FALSE(CmTime(CmDate(1, 11, 2021), 12, 0, 0).isDaylightSavingTime());

    // A southern zone is on summer time in January.
    inZone("AEST-10AEDT,M10.1.0,M4.1.0/3");
    // Daylight saving starts in October and ends in April here, so the span runs across the new
    // year.
    EXPECT_TRUE(CmTime(CmDate(15, 1, 2021), 12, 0, 0).isDaylightSavingTime());
    EXPECT_FALSE(CmTime(CmDate(15, 7, 2021), 12, 0, 0).isDaylightSavingTime());
}

TEST(CmTime, FormatsGmtTextsFromTheRawValues)
{
    String text;
    ASSERT_TRUE(CmTime::toGMTString(CmDate(6, 11, 1994), CmTime(8, 49, 37), text));
    EXPECT_EQ(text8(text), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The time is built without daylight correction because the text uses the stored hours
    // unchanged.
    CmTime::toGMTString(CmDate(1, 4, 2003), CmTime(CmDate(1, 4, 2003), 23, 5, 9, false), text);
    EXPECT_EQ(text8(text), "Tue, 01 Apr 2003 23:05:09 GMT");
    CmTime::toGMTString(CmDate(31, 5, 2010), CmTime(0, 0, 0), text);
    EXPECT_EQ(text8(text), "Mon, 31 May 2010 00:00:00 GMT");
}

TEST_F(CmTimeInZone, HandsItsDateToDateObjectsOnly)
{
    inZone("UTC0");
    CmTime time(CmDate(6, 11, 1994), 8, 49, 37);
    ITime* face = queryInterfaceOf<ITime>(static_cast<CmObject*>(&time));
    ASSERT_NE(face, nullptr);

    CmDate date;
    EXPECT_EQ(face->getDate(static_cast<CmObject*>(&date)), kResultOk);
    EXPECT_EQ(date.julian(), CmDate(6, 11, 1994).julian());
    // Being a CmObject is not enough: a CmTime is refused just as null is.
    CmTime notADate;
    EXPECT_EQ(face->getDate(static_cast<CmObject*>(&notADate)), kInvalidArgument);
    EXPECT_EQ(face->getDate(nullptr), kInvalidArgument);
    // Gives back the query's reference while the stack object still exists.
    face->release();
}

TEST(CmTime, EqualOrderedAndStoredBySeconds)
{
    CmTime a(1, 0, 0), b(1, 0, 0), later(1, 0, 1);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_EQ(a.compare(&later), -1);
    EXPECT_EQ(a.hash(7), int32(3600 % 7));

    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    ASSERT_TRUE(CmTime(1, 2, 3).store(&writer));
    // 3723 is 0x0E8B, stored as four bytes with the lowest first.
    EXPECT_EQ(out.bytes, (std::vector<uint8>{0x8B, 0x0E, 0x00, 0x00}));

    ByteVectorStream in(out.bytes);
    TestArchive reader(&in, 0, nullptr);
    CmTime restored;
    ASSERT_TRUE(restored.restore(&reader));
    EXPECT_EQ(restored.seconds(), 3723u);
    EXPECT_FALSE(restored.restore(&reader));
}

TEST_F(CmTimeInZone, LocaleTextsReadBackAsTheSameTime)
{
    inZone("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    {
        environment.set("LC_ALL", locale);
        for (int32 style = 0; style <= 3; ++style)
        {
            // An afternoon time catches a lost PM marker: 2:25 would give 145 minutes instead of
            // 865.
            CmTime time(14, 25, 36);
            String text;
            ASSERT_TRUE(time.getText(text, style));
            CmTime parsed;
            ASSERT_TRUE(parsed.fromLocaleString(text.text16()))
                << locale << " " << style << " " << text8(text);
            // The short style may leave the seconds out.
            EXPECT_EQ(parsed.seconds() / 60, time.seconds() / 60) << locale << " " << style;
        }
        CmTime kept(1, 2, 3);
        // A text that cannot be read leaves the old value in place.
        EXPECT_FALSE(kept.fromLocaleString(u"half past nine"));
        EXPECT_EQ(kept.seconds(), 3723u);
    }
}

TEST(CmTime, TheCurrentTimeOfDayIsATimeOfDay)
{
    CmTime now;
    EXPECT_EQ(now.setToCurrentTimeOfDay(), kResultOk);
    EXPECT_LT(now.seconds(), CmTime::kSecondsPerDay);
}

TEST(CmTime, DurationTextsReplaceOrAppend)
{
    const CmTime elapsed(1, 2, 5);
    String out("earlier ");
    // durationText drops what the string held, where appendDurationText keeps it; an argument of 1
    // leaves the seconds out.
    elapsed.durationText(out, 0);
    EXPECT_EQ(text8(out), "1 hour 2 minutes 5 seconds");
    elapsed.durationText(out, 1);
    EXPECT_EQ(text8(out), "1 hour 2 minutes");
    out.assign("took ");
    elapsed.appendDurationText(out, 1);
    EXPECT_EQ(text8(out), "took 1 hour 2 minutes");
}

} // namespace
} // namespace Quelmarsh
