/*
 * Checks the conversions between numbers and display text, mostly with tables of inputs and
 * expected results. The static format and parse functions are tested first, each parse with a
 * preset output that shows whether a failure leaves it alone. The last tests create instances and
 * check how the chosen kind affects their text, range and time access. Several expected values pin
 * down edge behaviour, such as the exact point where a unit changes, so a change in rounding or a
 * threshold shows up here.
 */
#include "framework/services/uformatedvalue.h"

#include "cm/cmdate.h"
#include "cm/cmtime.h"
#include "framework/services/tests/translationtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::utf8;

// The parameter is a non-const reference, so a caller needs a named String or a function that
// hands its output string back, as formatHMS does.
std::string textOf(String& text)
{
    return utf8(text.text16());
}

TEST(UFormatedValue, FormatsEachKindOfValue)
{
    struct Case
    {
        int64 value;
        int32 kind;
        const char* expected;
    };
    // A size moves to the next unit only above 1024 of the current one: 1024 stays "1024 Bytes",
    // while 1025 / 1024 = 1.001 gives "1.00 KB". Bit rates drop the remainder, so 999 gives 0
    // kBit/s. Hex shows the low 32 bits: -1 becomes FFFFFFFF and 0x1234567890 loses its leading
    // 12. A duration of 3725 leaves out its 5 seconds.
    const Case cases[] = {
        {-5, UFormatedValue::kPlain, "-5"},
        {9000000000LL, UFormatedValue::kPlain, "9000000000"},
        {44100, UFormatedValue::kSampleRate, "44.100 kHz"},
        {1, UFormatedValue::kChannels, "Mono"},
        {2, UFormatedValue::kChannels, "Stereo"},
        {6, UFormatedValue::kChannels, "6 Channels"},
        {0, UFormatedValue::kChannels, "0 Channels"},
        {24, UFormatedValue::kBitDepth, "24 bit"},
        {32, UFormatedValue::kBitDepth, "32 bit float"},
        {999, UFormatedValue::kBitRate, "0 kBit/s"},
        {320000, UFormatedValue::kBitRate, "320 kBit/s"},
        {0, UFormatedValue::kSize, "0 Bytes"},
        {1024, UFormatedValue::kSize, "1024 Bytes"},
        {1025, UFormatedValue::kSize, "1.00 KB"},
        {1536, UFormatedValue::kSize, "1.50 KB"},
        {1048576, UFormatedValue::kSize, "1024.00 KB"},
        {1048577, UFormatedValue::kSize, "1.00 MB"},
        {1073741825, UFormatedValue::kSize, "1.00 GB"},
        {3725, UFormatedValue::kDuration, "1 hour 2 minutes"},
        {255, UFormatedValue::kHex, "FF"},
        {-1, UFormatedValue::kHex, "FFFFFFFF"},
        {0x1234567890LL, UFormatedValue::kHex, "34567890"},
    };
    for (const Case& c : cases)
    {
        String out;
        UFormatedValue::format(out, c.value, c.kind);
        EXPECT_EQ(textOf(out), c.expected) << "kind " << c.kind << " value " << c.value;
    }
}

TEST(UFormatedValue, UnknownKindsLeaveTheOutputAlone)
{
    for (int32 kind : {8, -2, 1000})
    {
        // The string starts with a text, so that clearing it for an unknown kind would fail the
        // test just as writing to it would.
        String out(u"kept");
        UFormatedValue::format(out, 12, kind);
        EXPECT_EQ(textOf(out), "kept") << kind;
    }
}

TEST(UFormatedValue, SizesStopAtTerabytesAndReadOddValuesSafely)
{
    struct Case
    {
        double bytes;
        const char* expected;
    };
    // Terabytes are the last unit, so larger values only get more digits. Negative sizes never
    // pass the first threshold and show as whole bytes in the 32-bit range, which is why -1e12
    // reads as the smallest int32. NaN is expected to give the same text.
    const Case cases[] = {
        {1099511627776.0 * 1024, "1024.00 TB"},
        {1099511627776.0 * 1024 * 1024, "1048576.00 TB"},
        {-3.0, "-3 Bytes"},
        {-1e12, "-2147483648 Bytes"},
        {NAN, "-2147483648 Bytes"},
    };
    for (const Case& c : cases)
    {
        String out;
        UFormatedValue::formatSize(out, c.bytes);
        EXPECT_EQ(textOf(out), c.expected) << c.bytes;
    }
}

TEST(UFormatedValue, FormatsDurations)
{
    struct Case
    {
        uint32 seconds;
        bool dropSmaller;
        const char* expected;
    };
    // Units change late: 60 is still "60 seconds", and days appear from 25 hours on, so 86400 +
    // 3599 keeps "24 hours" while 86400 + 3600 becomes "1 day 1 hour". Hours start at exactly
    // 3600. Parts that are zero are left out. With dropSmaller, seconds go once there are hours,
    // and minutes go too once there are days.
    const Case cases[] = {
        {0, true, "0 seconds"},
        {1, true, "1 second"},
        {60, true, "60 seconds"},
        {61, true, "1 minute 1 second"},
        {3600, false, "1 hour"},
        {3725, true, "1 hour 2 minutes"},
        {3725, false, "1 hour 2 minutes 5 seconds"},
        {86400, false, "24 hours"},
        {86400 + 3599, false, "24 hours 59 minutes 59 seconds"},
        {86400 + 3600, false, "1 day 1 hour"},
        {2 * 86400 + 3600 + 61, false, "2 days 1 hour 1 minute 1 second"},
        {2 * 86400 + 3600 + 61, true, "2 days 1 hour"},
    };
    for (const Case& c : cases)
    {
        // The earlier content shows that the function replaces the string and doesn't append to
        // it.
        String out(u"previous");
        UFormatedValue::formatDuration(out, c.seconds, c.dropSmaller);
        EXPECT_EQ(textOf(out), c.expected) << c.seconds << " " << c.dropSmaller;
    }
}

TEST(UFormatedValue, FormatsClockTimes)
{
    struct Case
    {
        uint32 seconds;
        bool padded;
        int32 unitStyle;
        const char* expected;
    };
    // Padding gives the leading field two digits, so 5 becomes "05". Style 0 adds no unit, 1 a
    // letter and 2 a word. The unit belongs to the leading field and its count decides the plural:
    // 125 is 2:05, hence "minutes", and 65 is 1:05, hence "minute".
    const Case cases[] = {
        {59, false, 0, "59"},
        {5, true, 0, "05"},
        {60, true, 0, "01:00"},
        {3725, false, 1, "1:02:05 h"},
        {125, false, 1, "2:05 m"},
        {7, false, 1, "7 s"},
        {125, true, 2, "02:05 minutes"},
        {65, true, 2, "01:05 minute"},
        {3600, false, 2, "1:00:00 hour"},
        {1, false, 2, "1 second"},
    };
    for (const Case& c : cases)
    {
        String out;
        UFormatedValue::formatClock(out, c.seconds, c.padded, c.unitStyle);
        EXPECT_EQ(textOf(out), c.expected) << c.seconds;
    }
    String out;
    // Unlike formatClock, formatHMS shows hours even when they are zero. Both calls share one
    // string, so the second also proves that the first result is replaced.
    EXPECT_EQ(textOf(UFormatedValue::formatHMS(out, 65, true)), "00:01:05");
    EXPECT_EQ(textOf(UFormatedValue::formatHMS(out, 36005, false)), "10:00:05");
}

TEST(UFormatedValue, FormatsDecimalsVersionsAndQuadruples)
{
    struct Case
    {
        int32 precision;
        double value;
        const char* expected;
    };
    // Precision -1 drops trailing zeros but keeps the point, so 2.0 gives "2.". A value that
    // rounds to zero loses its minus sign: -0.004 with two digits is "0.00", while -0.006 rounds
    // to "-0.01". A tie goes to the even digit, so 2.5 with precision 0 gives "2".
    const Case cases[] = {
        {-1, 2.0, "2."},      {-1, 2.5, "2.5"}, {-1, 1.25, "1.25"}, {1, -0.04, "0.0"},  {2, -0.004, "0.00"},
        {2, -0.006, "-0.01"}, {0, 2.5, "2"},    {3, 1.0, "1.000"},  {-1, -0.001, "0."},
    };
    for (const Case& c : cases)
    {
        String out;
        UFormatedValue::formatFloat(out, c.precision, c.value);
        EXPECT_EQ(textOf(out), c.expected) << c.precision << " " << c.value;
    }

    String version;
    UFormatedValue::formatVersion(version, 2, 10, 3);
    // The result has to be an 8-bit string, which the text8 comparison after it relies on.
    EXPECT_FALSE(version.isWideString());
    EXPECT_STREQ(version.text8(), "2.10.3");
    String quadruple;
    UFormatedValue::formatQuadruple(quadruple, 1, -2, 3, 4);
    EXPECT_STREQ(quadruple.text8(), "(1|-2|3|4)");
}

TEST(UFormatedValue, ParsesSizes)
{
    struct Case
    {
        const char16* text;
        int64 expected;
    };
    // Only the first letter of the unit is needed, in either case, and the space may be missing.
    // No unit means bytes. A comma ends the number here, so "1,5 KB" is 1 * 1024. Halves round
    // away from zero: 0.5 gives 1 and -0.5 gives -1.
    const Case cases[] = {
        {u"1.5 kb", 1536}, {u"2M", 2097152},      {u"2 MB", 2097152}, {u"1,5 KB", 1024},
        {u"300", 300},     {u" 1 g", 1073741824}, {u"0.5", 1},        {u"-0.5", -1},
    };
    for (const Case& c : cases)
    {
        int64 out = -7;
        EXPECT_TRUE(UFormatedValue::parseSize(String(c.text), out)) << utf8(c.text);
        EXPECT_EQ(out, c.expected) << utf8(c.text);
    }
    // These fail because no number comes first or, for 1e400, because the value exceeds the range
    // of a double. The preset -7 must survive.
    for (const char16* bad : {u"", u"KB", u"x5", u"1e400"})
    {
        int64 out = -7;
        EXPECT_FALSE(UFormatedValue::parseSize(String(bad), out)) << utf8(bad);
        EXPECT_EQ(out, -7) << utf8(bad);
    }
}

TEST(UFormatedValue, ParsesByKind)
{
    int64 out = -7;
    // Hex can be formatted but not parsed: even valid digits are refused and the output stays as
    // it was.
    EXPECT_FALSE(UFormatedValue::parse(String(u"FF"), out, UFormatedValue::kHex));
    EXPECT_FALSE(UFormatedValue::parse(String(u"5"), out, -2));
    EXPECT_EQ(out, -7);
    // Letters before the number are skipped for the plain kind, whereas parseSize refuses "x5".
    EXPECT_TRUE(UFormatedValue::parse(String(u"abc42"), out, UFormatedValue::kPlain));
    EXPECT_EQ(out, 42);
    EXPECT_TRUE(UFormatedValue::parse(String(u"2 MB"), out, UFormatedValue::kSize));
    EXPECT_EQ(out, 2097152);
    EXPECT_TRUE(UFormatedValue::parse(String("-12 s"), out, UFormatedValue::kDuration));
    EXPECT_EQ(out, -12);
    // Without a digit the parse fails, and the output keeps -12 from the call before.
    EXPECT_FALSE(UFormatedValue::parse(String(u"none"), out, UFormatedValue::kBitRate));
    EXPECT_EQ(out, -12);
}

TEST(UFormatedValue, DateTimesReadBackAsWritten)
{
    // The text is written and read back, not compared with a literal, so the test doesn't depend
    // on the form of the date text.
    const CmTime written(CmDate(14, 3, 2011), 9, 26, 53);
    String text;
    UFormatedValue::format(text, written.seconds(), UFormatedValue::kDateTime);
    int64 read = 0;
    ASSERT_TRUE(UFormatedValue::parse(text, read, UFormatedValue::kDateTime)) << textOf(text);
    EXPECT_EQ(read, written.seconds()) << textOf(text);

    // A text with only a date reads as midnight of that day.
    String dateOnly;
    CmDate(14, 3, 2011).getText(dateOnly, 0);
    ASSERT_TRUE(UFormatedValue::parseDateTime(dateOnly, read));
    EXPECT_EQ(read, CmTime(CmDate(14, 3, 2011), 0, 0, 0).seconds());

    read = 5;
    EXPECT_FALSE(UFormatedValue::parseDateTime(String(u"no date"), read));
    EXPECT_EQ(read, 5);
}

TEST(UFormatedValue, ParsesDoublesWithTheLastComma)
{
    double out = -1;
    EXPECT_TRUE(UFormatedValue::parseDouble(u"1,5", out));
    EXPECT_DOUBLE_EQ(out, 1.5);
    // Only the last comma becomes a decimal point: "1,000,25" turns into "1,000.25", and reading
    // stops at the comma that is left, which gives 1.
    EXPECT_TRUE(UFormatedValue::parseDouble(u"1,000,25", out));
    EXPECT_DOUBLE_EQ(out, 1.0);
    EXPECT_TRUE(UFormatedValue::parseDouble(u" 2.25", out));
    EXPECT_DOUBLE_EQ(out, 2.25);
    // The output is set to -1 again so that the three refused inputs can be seen to leave it
    // alone. "nan" is refused although C's strtod would accept it.
    out = -1;
    EXPECT_FALSE(UFormatedValue::parseDouble(u"nan", out));
    EXPECT_FALSE(UFormatedValue::parseDouble(u"abc", out));
    EXPECT_FALSE(UFormatedValue::parseDouble(nullptr, out));
    EXPECT_EQ(out, -1);

    // Points already there are kept, so a number with points between thousands ends up with two of
    // them.
    String text(u"1.000,5");
    UFormatedValue::decimalCommaToPoint(text);
    EXPECT_EQ(textOf(text), "1.000.5");
}

TEST(UFormatedValue, ParsesVersions)
{
    struct Case
    {
        const char16* text;
        int32 parts, major, minor, patch;
    };
    // The result counts the numbers found, or is -1 for an empty text. A fourth number is counted
    // but not returned, and a trailing point adds nothing, so "3." has one part.
    const Case cases[] = {
        {u"2.5.1", 3, 2, 5, 1},   {u"4", 1, 4, 0, 0},       {u"", -1, 0, 0, 0},
        {u" 1 . 2 ", 2, 1, 2, 0}, {u"1.2.3.4", 4, 1, 2, 3}, {u"3.", 1, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The outputs start at 9 to show that missing parts are set to 0, even when the text is
        // empty.
        int32 major = 9, minor = 9, patch = 9;
        EXPECT_EQ(UFormatedValue::parseVersion(String(c.text), major, minor, patch), c.parts) << utf8(c.text);
        EXPECT_EQ(major, c.major) << utf8(c.text);
        EXPECT_EQ(minor, c.minor) << utf8(c.text);
        EXPECT_EQ(patch, c.patch) << utf8(c.text);
    }
}

TEST(UFormatedValue, VersionsBecomeNumbersOrKeepThePartialValue)
{
    struct Case
    {
        const char16* text;
        bool ok;
        float value;
    };
    // The minor number fills the first decimal and the patch the next two: "1.2.34" is 1 + 0.2 +
    // 0.034 = 1.234. A part too big for its place, such as minor 10 or patch 100, gives false but
    // leaves the sum so far, 2.0 or 1.2. A negative or empty version leaves the output at -5.
    const Case cases[] = {
        {u"3.6", true, 3.6f},      {u"1.2.34", true, 1.234f}, {u"7", true, 7.0f},  {u"2.10", false, 2.0f},
        {u"1.2.100", false, 1.2f}, {u"-1.2", false, -5.0f},   {u"", false, -5.0f},
    };
    for (const Case& c : cases)
    {
        float out = -5.0f;
        EXPECT_EQ(UFormatedValue::versionToFloat(String(c.text), out), c.ok) << utf8(c.text);
        EXPECT_FLOAT_EQ(out, c.value) << utf8(c.text);
    }
}

TEST(UFormatedValue, CopyNamesCountUpFromTwo)
{
    // The expected word is whatever a String gives for this text, not a literal, so the test holds
    // whichever word that is.
    String wordText(u"Copy{{Noun}}");
    const std::string word = textOf(wordText);
    String name(u"x");
    UFormatedValue::appendCopySuffix(name);
    EXPECT_EQ(textOf(name), "x " + word);
    // A name that already ends in the copy word gets a number instead of a second word, starting
    // at 2. After that the number is replaced, so "2" becomes "3".
    UFormatedValue::appendCopySuffix(name);
    EXPECT_EQ(textOf(name), "x " + word + " 2");
    UFormatedValue::appendCopySuffix(name);
    EXPECT_EQ(textOf(name), "x " + word + " 3");
}

TEST(UFormatedValue, ClassifiesCharactersOfExpressions)
{
    // Class 4 is white space, including the ideographic space U+3000. Opening brackets give 2 and
    // closing ones 3. The terminating zero shares class 1 with '~', and a letter gives 0.
    EXPECT_EQ(UFormatedValue::classifyChar(' '), 4);
    EXPECT_EQ(UFormatedValue::classifyChar(0x3000), 4);
    EXPECT_EQ(UFormatedValue::classifyChar('['), 2);
    EXPECT_EQ(UFormatedValue::classifyChar('}'), 3);
    EXPECT_EQ(UFormatedValue::classifyChar(0), 1);
    EXPECT_EQ(UFormatedValue::classifyChar('~'), 1);
    EXPECT_EQ(UFormatedValue::classifyChar('a'), 0);
}

TEST(UFormatedValue, AnInstanceShowsItsValueByItsKind)
{
    // The object is reference counted, so it ends with release and not with delete. The clone is
    // an object of its own and needs its own release.
    auto* size = new UFormatedValue(UFormatedValue::kSize, 0, 1 << 30);
    EXPECT_EQ(size->getValue(), 0);
    size->setValue(1536);
    String out;
    EXPECT_EQ(textOf(size->formatValue(out)), "1.50 KB");
    size->toString(out);
    EXPECT_EQ(textOf(out), "1536") << "the text form stays the integer one";
    // The current value stands in for the missing right operand: 2 * 1536 = 3072.
    size->fromString(u"2*");
    EXPECT_EQ(size->getValue(), 3072);

    EXPECT_STREQ(size->isA(), "UFormatedValue");
    for (const char* name : {"UFormatedValue", "Binding::IntValue", "Binding::Value", "CmObject", "FObject"})
        EXPECT_TRUE(size->isTypeOf(name)) << name;
    // The meta class carries a different name from isA, so the two can't be used in place of each
    // other.
    EXPECT_STREQ(size->getMetaClass()->getName(), "UIntValue");

    UFormatedValue* copy = size->clone();
    EXPECT_EQ(copy->getFormatKind(), UFormatedValue::kSize);
    EXPECT_EQ(copy->getValue(), 3072);
    EXPECT_EQ(copy->getMax(), 1 << 30);
    copy->release();

    CmTime time;
    // Only a date and time value yields a time. For a size the call returns false and the time
    // stays at zero.
    EXPECT_FALSE(size->getTime(time));
    EXPECT_EQ(time.seconds(), 0u);
    size->release();
}

TEST(UFormatedValue, ADateAndTimeValueTakesTimesOfDay)
{
    auto* when = new UFormatedValue(UFormatedValue::kDateTime, 5, 10);
    // For this kind the limits 5 and 10 give way to the full int32 range, since seconds of a date
    // would not fit between them. The lower limit still serves as the start value, 5.
    EXPECT_EQ(when->getMin(), INT32_MIN);
    EXPECT_EQ(when->getMax(), INT32_MAX);
    EXPECT_EQ(when->getValue(), 5);

    const CmTime morning(CmDate(2, 5, 2011), 9, 30, 0);
    when->setFromTime(morning);
    CmTime read;
    ASSERT_TRUE(when->getTime(read));
    EXPECT_EQ(read.seconds(), morning.seconds());

    // The time text comes from CmTime itself, so the test doesn't fix its form. Reading it
    // replaces the whole value, date included: 14 * 3600 + 5 * 60 = 50700 seconds, with nothing
    // left of the morning set above.
    String timeText;
    CmTime(14, 5, 0).getText(timeText, 1);
    when->fromString(timeText.text16());
    EXPECT_EQ(when->getValue(), 14 * 3600 + 5 * 60);
    when->fromString(u"no time");
    EXPECT_EQ(when->getValue(), 14 * 3600 + 5 * 60) << "a text that does not read keeps the value";
    when->release();
}

} // namespace
} // namespace Quelmarsh
