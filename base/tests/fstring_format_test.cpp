/*
 * Covers the ways between strings and other values: printing and scanning numbers, printf in both
 * widths, trailing numbers in names, variants, attribute lists and length-prefixed text. The
 * helpers bytes and units read a string in one form and may convert it on the way, so a test that
 * cares about the width checks it before calling them. The variant tests also follow who owns the
 * buffer after each hand-over. FakeAttributes stores variants by name, so a string can be written
 * through the attribute interface and read back.
 */
#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/stringobject.h"
#include "base/tests/fstring_testsupport.h"
#include "framework/streams/iattributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

TEST(StringFormat, PrintFloat)
{
    struct Case
    {
        double value;
        uint32 precision;
        const char8* expected;
    };
    // Precision 0 cuts the fraction off, so 2.7 gives 2, while a higher precision rounds: 123.456
    // with 2 gives 123.46. Trailing zeros and a bare decimal point are dropped. A precision of 20
    // still yields 15 digits behind the point.
    const Case cases[] = {
        {2.7, 0, "2"},
        {-2.7, 0, "-2"},
        {0.5, 0, "0"},
        {3.0, 6, "3"},
        {2.5, 6, "2.5"},
        {0.1, 6, "0.1"},
        {100.0, 3, "100"},
        {1.0 / 3.0, 20, "0.333333333333333"},
        {123.456, 2, "123.46"},
        {1e20, 0, "100000000000000000000"},
        {1e20, 6, "100000000000000000000"},
        // 2^63 is outside the 64-bit range and takes the decimal path.
        {9223372036854775808.0, 0, "9223372036854775808"},
        {-9223372036854775808.0, 0, "-9223372036854775808"},
    };
    for (const Case& c : cases)
    {
        // The empty 8-bit text sets the width before printing; the default-made string below is
        // wide.
        String narrow("", -1);
        narrow.printFloat(c.value, c.precision);
        EXPECT_EQ(c.expected, bytes(narrow)) << c.value << " " << c.precision;
        String wide;
        wide.printFloat(c.value, c.precision);
        EXPECT_TRUE(wide.isWideString());
        // The length is compared instead of the text, which works across the widths because the
        // output is plain ASCII.
        EXPECT_EQ(ConstString(c.expected).length(), wide.length());
    }
}

TEST(StringFormat, PrintfInBothWidths)
{
    String wide;
    wide.printInt64(-42);
    EXPECT_EQ(u"-42", units(wide));
    String narrow("x");
    narrow.printInt64(-42);
    EXPECT_EQ("-42", bytes(narrow));

    String text;
    text.printf(u"%s!", u"日本");
    EXPECT_EQ(u"日本!", units(text));
    // Width pads on the left, or on the right with a minus sign, and a precision shortens text.
    // 2.25 is exact in binary, so one decimal is a tie that goes to the even digit 2; zeros then
    // fill it up to five characters.
    text.printf(u"[%5S|%-4s|%.2s|%c|%05.1f|%x|%lld|%%]", u"ab", u"c", u"xyz", 'q', 2.25, 255u, -7ll);
    EXPECT_EQ(u"[   ab|c   |xy|q|002.2|ff|-7|%]", units(text));
    // A precision bounds what is read: the text need not be terminated behind it.
    const char16 unterminated[3] = {u'a', u'b', u'c'};
    text.printf(u"%.2s|", unterminated);
    EXPECT_EQ(u"ab|", units(text));
    // An unknown conversion is printed without its percent sign and takes no argument, so 3 is
    // still there for %d.
    text.printf(u"%y%d", 3);
    EXPECT_EQ(u"%y3", units(text));

    std::string long8(5000, 'x');
    String cut8;
    cut8.printf("%s", long8.c_str());
    // Output is cut at a fixed limit instead of failing, and the limit differs by one between the
    // widths: 4094 here, 4095 for wide text.
    EXPECT_EQ(4094, cut8.length());
    std::u16string long16(5000, u'y');
    String cut16;
    cut16.printf(u"%s", long16.c_str());
    EXPECT_EQ(4095, cut16.length());

    char16 dest[8];
    String::sprintf16(dest, u"%03u", 7u);
    EXPECT_EQ(std::u16string(u"007"), std::u16string(dest));
}

TEST(StringFormat, TrailingNumbers)
{
    struct Case
    {
        const char16* text;
        uint32 width;
        const char16* expected;
    };
    // A name without a number gets 1. An existing number is taken off, raised and written back
    // behind the separator, so "Track01" gains a space; a text that is just a number gets no
    // separator. Width 0 means no padding: 9 becomes 10.
    const Case cases[] = {
        {u"Track", 2, u"Track 01"}, {u"Track 01", 2, u"Track 02"}, {u"Track01", 2, u"Track 02"},
        {u"7", 2, u"08"},           {u"Take 9", 0, u"Take 10"},
    };
    for (const Case& c : cases)
    {
        String wide(c.text);
        EXPECT_TRUE(wide.incrementTrailingNumber(c.width, u' ', 0));
        EXPECT_EQ(c.expected, units(wide));
        String narrow(c.text);
        narrow.convertToMultiByte(0);
        EXPECT_TRUE(narrow.incrementTrailingNumber(c.width, u' ', 0));
        // Has to come before units, which would turn the string wide.
        EXPECT_FALSE(narrow.isWideString());
        EXPECT_EQ(c.expected, units(narrow));
    }
    String formatOnly("Track 7");
    // The last flag keeps the value and just rewrites it in the given width: 7 becomes 07.
    EXPECT_TRUE(formatOnly.incrementTrailingNumber(2, u' ', 0, true));
    EXPECT_EQ("Track 07", bytes(formatOnly));
    String minimum("Name");
    // The third argument is a lower bound; a name without a number would get 1 and is raised to 2.
    EXPECT_TRUE(minimum.incrementTrailingNumber(0, u' ', 2));
    EXPECT_EQ("Name 2", bytes(minimum));
    // A width of 40 is refused and the text is left as it was.
    EXPECT_FALSE(minimum.incrementTrailingNumber(40, u' ', 0));
    EXPECT_EQ("Name 2", bytes(minimum));

    EXPECT_EQ(3, ConstString("abc123").getTrailingNumberIndex(0));
    // The number has three digits, so asking for a width of 2 finds none.
    EXPECT_EQ(-1, ConstString("abc123").getTrailingNumberIndex(2));
    EXPECT_EQ(-1, ConstString("abc").getTrailingNumberIndex(0));
    EXPECT_EQ(123, ConstString(u"abc123").getTrailingNumber(-1));
    // The argument comes back when the text has no trailing number.
    EXPECT_EQ(-1, ConstString("abc").getTrailingNumber(-1));
}

TEST(StringFormat, Scanning)
{
    // The value 99 serves as a marker that shows whether a failed scan has written to its output.
    int64 value = 99;
    EXPECT_TRUE(ConstString("  -17x").scanInt64(value, 0, false));
    EXPECT_EQ(-17, value);
    value = 99;
    EXPECT_FALSE(ConstString("x17").scanInt64(value, 0, false));
    EXPECT_EQ(99, value);
    // With the flag set the scan skips ahead to the first number; without it just leading spaces
    // are passed over.
    EXPECT_TRUE(ConstString(u"x17").scanInt64(value, 0, true));
    EXPECT_EQ(17, value);
    // The offset equals the length, so nothing is left to scan.
    EXPECT_FALSE(ConstString("17").scanInt64(value, 2));
    EXPECT_TRUE(ConstString("abc42").scanInt64(value, 1, true));
    EXPECT_EQ(42, value);

    uint8 byte = 0;
    // Values too large for the target keep their low bits: 0x1FF is 511, and its low eight bits
    // are 255.
    EXPECT_TRUE(ConstString("1FF").scanHex(byte));
    EXPECT_EQ(0xFF, byte);
    int32 small = 0;
    // The text is 2^32 + 1, so the low 32 bits give 1.
    EXPECT_TRUE(ConstString("4294967297").scanInt32(small));
    EXPECT_EQ(1, small);

    double number = 0;
    // A comma is read as the decimal point. A second comma ends the number, so "1,000,5" below
    // gives 1.0.
    EXPECT_TRUE(ConstString("3,25").scanFloat(number));
    EXPECT_DOUBLE_EQ(3.25, number);
    EXPECT_TRUE(ConstString(u"1,000,5").scanFloat(number));
    EXPECT_DOUBLE_EQ(1.0, number);
    // Offset 4 is just behind the semicolon, so the first number is not seen.
    EXPECT_TRUE(ConstString("2,5;7,5").scanFloat(number, 4));
    EXPECT_DOUBLE_EQ(7.5, number);

    EXPECT_TRUE(ConstString::scanInt64_16(u" 12", value));
    EXPECT_EQ(12, value);
    EXPECT_FALSE(ConstString::scanInt64_8(nullptr, value));
    uint64 unsignedValue = 0;
    EXPECT_TRUE(ConstString::scanUInt64_8("18446744073709551615", unsignedValue));
    EXPECT_EQ(18446744073709551615ull, unsignedValue);
}

TEST(StringVariant, FromAndTo)
{
    String text(u"keep");
    // An empty variant makes the call fail, and the old text is lost all the same.
    EXPECT_FALSE(text.fromVariant(FVariant()));
    EXPECT_EQ(0, text.length());
    EXPECT_EQ(nullptr, text.rawBuffer());

    EXPECT_TRUE(text.fromVariant(FVariant(int64(7))));
    EXPECT_EQ(u"7", units(text));
    EXPECT_TRUE(text.fromVariant(FVariant(0.25)));
    EXPECT_EQ(u"0.25", units(text));
    // The string takes over the width of the variant's text, so the wide string becomes 8-bit.
    EXPECT_TRUE(text.fromVariant(FVariant("eight")));
    EXPECT_FALSE(text.isWideString());

    auto* object = new StringObject;
    object->assign(u"object");
    EXPECT_TRUE(text.fromVariant(FVariant(static_cast<IString*>(object), true)));
    EXPECT_EQ(u"object", units(text));

    FVariant borrowed;
    // The variant just points into the string's buffer and does not own it; it must not be used
    // once the string changes or is destroyed.
    text.toVariant(borrowed);
    EXPECT_EQ(FVariant::kString16, borrowed.getType());
    EXPECT_EQ(text.rawBuffer(), borrowed.getString16());

    FVariant passed;
    // Here the buffer itself changes hands: the variant carries the owner flag and the string is
    // left without one.
    text.passToVariant(passed);
    EXPECT_EQ(FVariant::kString16 | FVariant::kOwner, passed.getType());
    EXPECT_EQ(nullptr, text.rawBuffer());
    EXPECT_EQ(std::u16string(u"object"), std::u16string(passed.getString16()));
    // The string is empty by now, so the variant gets an empty text that it does not own, in place
    // of the one it owned.
    text.passToVariant(passed);
    EXPECT_EQ(FVariant::kString16, passed.getType());
    EXPECT_EQ(0, passed.getString16()[0]);

    String fromVariant(FVariant(int64(-3)));
    EXPECT_EQ(u"-3", units(fromVariant));
}

// A small list of values standing in for the attribute lists.
class FakeAttributes : public IAttributes
{
public:
    // Clears the output pointer as well as failing, as callers of such interfaces expect.
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The count is fixed because the object lives on the stack of the test and must not delete
    // itself.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult setValue(const char8* name, FVariant& value) override
    {
        // Stores a copy that owns its text, so the entry stays valid after the string that wrote
        // it is gone.
        values[name] = value;
        return kResultOk;
    }
    tresult appendToList(const char8*, FVariant&) override { return kResultFalse; }
    tresult setBinary(const char8*, const void*, uint32, bool) override { return kResultFalse; }
    tresult getValue(const char8* name, FVariant& value) override
    {
        // Looks the name up with find, since the index operator would add an empty entry for a
        // missing name. On failure the caller's value is left untouched.
        auto found = values.find(name);
        if (found == values.end()) return kResultFalse;
        value = found->second;
        return kResultOk;
    }
    tresult nextFromList(const char8*, FVariant&) override { return kResultFalse; }
    int32 countListItems(const char8*) override { return 0; }
    tresult rewindList(const char8*) override { return kResultFalse; }
    tresult rewindAllLists() override { return kResultOk; }
    tresult copyBinary(const char8*, void*, uint32) override { return kResultFalse; }
    uint32 binarySize(const char8*) override { return 0; }

    std::map<std::string, FVariant> values;
};

TEST(StringVariant, Attributes)
{
    FakeAttributes attributes;
    String name(u"Grüße");
    EXPECT_TRUE(name.toAttributes(&attributes, "Name"));
    // The owner flag shows that the list holds its own copy of the text and not a pointer into
    // name.
    EXPECT_EQ(FVariant::kString16 | FVariant::kOwner, attributes.values["Name"].getType());

    String read("old");
    EXPECT_TRUE(read.fromAttributes(&attributes, "Name"));
    EXPECT_EQ(u"Grüße", units(read));
    EXPECT_FALSE(read.fromAttributes(&attributes, "Missing"));
    EXPECT_FALSE(read.fromAttributes(nullptr, "Name"));
}

TEST(StringVariant, LengthPrefixed)
{
    // The first byte is the length and there is no terminator, so the 'd' behind the three
    // characters must not be read.
    const uint8 prefixed[] = {3, 'a', 'b', 'c', 'd'};
    String string;
    string.fromLengthPrefixed(prefixed);
    EXPECT_EQ("abc", bytes(string));

    // One length byte and at most 255 characters fill these 256 bytes exactly.
    uint8 out[256];
    String(u"é!").toLengthPrefixed(out);
    // The length counts bytes after conversion: é becomes the single byte 0x8E, which makes two
    // with the exclamation mark.
    EXPECT_EQ(0, std::memcmp("\x02\x8E!", out, 3));
    std::string longText(300, 'z');
    ConstString(longText.c_str()).toLengthPrefixed(out);
    // The length has to fit into one byte, so 300 characters are cut to 255.
    EXPECT_EQ(255, out[0]);
    String().toLengthPrefixed(out);
    EXPECT_EQ(0, out[0]);
}

} // namespace
} // namespace Quelmarsh
