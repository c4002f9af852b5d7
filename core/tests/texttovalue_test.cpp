/*
 * Checks the conversion of text to booleans, integers, floating-point numbers and strings, and the
 * splitting of text at a separator. The helper read() runs a conversion from a chosen start value
 * and reports success, the resulting value and how many bytes remain in the view. The start value
 * matters because a failure keeps it for booleans and floating-point numbers but sets integers to
 * 0.
 */
#include "core/texttovalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

template <class T>
struct Read
{
    bool ok;
    T value;
    std::size_t rest; // bytes left in the view
};

// Works on a copy of the view, which textToValue shortens by what it has consumed, so the
// remaining size shows where the conversion stopped.
template <class T>
Read<T> read(StringView text, T start)
{
    T value = start;
    StringView view = text;
    const bool ok = textToValue(value, view);
    return {ok, value, view.size()};
}

TEST(TextToValue, Bool)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value; // read into a bool that holds the opposite of a successful result
    } cases[] = {
        {" true\n", true, true}, {"TRUE", true, true},   {"True", true, true},      {"10", true, true},
        {"0abc", true, false},   {"false", true, false}, {"FaLsE!", true, false},   {"1", true, true},
        {"yes", false, false},   {"", false, false},     {" \t\r\n", false, false}, {"tru", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting from the opposite value proves that a success really stored something.
        const bool start = c.ok ? !c.value : true;
        const Read<bool> r = read<bool>(c.text, start);
        EXPECT_EQ(c.ok, r.ok);
        EXPECT_EQ(c.ok ? c.value : start, r.value); // a failure keeps the value
    }
    // Blanks go at both ends before one digit is taken: " 10 " becomes "10", the 1 is read and the
    // 0 remains.
    EXPECT_EQ(1u, read<bool>(" 10 ", false).rest);
    EXPECT_EQ(3u, read<bool>("0abc", true).rest);
}

TEST(TextToValue, Integers)
{
    EXPECT_EQ(12, read<int32>("12abc", 5).value);
    EXPECT_EQ(3u, read<int32>("12abc", 5).rest);
    EXPECT_EQ(42, read<int32>(" 42\t", 5).value);
    // Values too large for the type wrap around: 300 - 256 is 44, and 200 as an int8 is 200 - 256
    // = -56.
    EXPECT_EQ(44, read<uint8>("300", 5).value);
    EXPECT_EQ(-56, read<int8>("200", 5).value);
    EXPECT_EQ(-128, read<int8>("-128", 5).value);
    EXPECT_EQ(-7, read<int16>("-7", 5).value);
    EXPECT_EQ(0, read<int32>("-0", 5).value);
    EXPECT_TRUE(read<int32>("-0", 5).ok);
    // Integers are decimal, so reading stops at the x and yields the leading 0.
    EXPECT_EQ(0, read<int64>("0x10", 5).value);
    EXPECT_EQ(1, read<int64>("1e3", 5).value);
    EXPECT_EQ(std::numeric_limits<uint64>::max(), read<uint64>("18446744073709551615", 5).value);
    // This is 2 to the power of 64, one past the maximum, and wraps to 0.
    EXPECT_EQ(0u, read<uint64>("18446744073709551616", 5).value);
    EXPECT_EQ(std::numeric_limits<int64>::min(), read<int64>("-9223372036854775808", 5).value);
    EXPECT_EQ(65535, read<uint16>("65535", 5).value);
    EXPECT_EQ(0x12345678u, read<uint32>("305419896", 5).value);

    // Failures set 0, for every width and signedness.
    for (const char* text : {"abc", "", "  ", "+5", "-", "--1", "- 1"})
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read<int8>(text, 5).ok);
        EXPECT_EQ(0, read<int8>(text, 5).value);
        EXPECT_FALSE(read<int16>(text, 5).ok);
        EXPECT_FALSE(read<int32>(text, 5).ok);
        EXPECT_EQ(0, read<int64>(text, 5).value);
        EXPECT_FALSE(read<uint8>(text, 5).ok);
        EXPECT_FALSE(read<uint16>(text, 5).ok);
        EXPECT_FALSE(read<uint32>(text, 5).ok);
        EXPECT_EQ(0u, read<uint64>(text, 5).value);
    }
    // A minus sign is an error for an unsigned type and does not wrap.
    EXPECT_FALSE(read<uint32>("-5", 5).ok);
    EXPECT_EQ(0u, read<uint32>("-5", 5).value);
}

TEST(TextToValue, FloatingPoint)
{
    // Unlike the integer conversion, this one understands hexadecimal, exponents and a leading
    // plus.
    EXPECT_EQ(16.0, read<double>("0x10", 5).value);
    EXPECT_EQ(1000.0, read<double>("1e3", 5).value);
    EXPECT_EQ(1.0, read<double>("1,5", 5).value);
    // A comma does not count as a decimal point: ",5" is left over.
    EXPECT_EQ(2u, read<double>("1,5", 5).rest);
    EXPECT_EQ(2.5, read<double>(" +2.5 ", 5).value);
    EXPECT_TRUE(std::isinf(read<double>("inf", 5).value));
    EXPECT_TRUE(std::isnan(read<double>("nan", 5).value));
    EXPECT_TRUE(std::isinf(read<double>("1e999", 5).value));
    EXPECT_EQ(0.25f, read<float>("0.25x", 5.0f).value);
    EXPECT_EQ(1u, read<float>("0.25x", 5.0f).rest);

    for (const char* text : {"", "  ", "abc", "-", "."})
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read<double>(text, 5).ok);
        EXPECT_EQ(5.0, read<double>(text, 5).value);
        EXPECT_FALSE(read<float>(text, 5.0f).ok);
        EXPECT_EQ(5.0f, read<float>(text, 5.0f).value);
    }

    // A view longer than the stack copy, and a view that is a piece of a longer text.
    const std::string longText = "3.5" + std::string(300, '0') + "1|9";
    EXPECT_EQ(3.5, read<double>(longText, 5).value);
    EXPECT_EQ(2u, read<double>(longText, 5).rest);
    const std::string whole = "12.5|7";
    // The view ends after "12" although ".5" follows in memory, so a conversion that ran past the
    // end of the view would give 12.5.
    EXPECT_EQ(12.0, read<double>(StringView(whole).substr(0, 2), 5).value);
}

TEST(TextToValue, String)
{
    EXPECT_EQ("a b", read<String>("  a b  ", "x").value);
    const Read<String> blanks = read<String>(" \t\n", "x");
    // Blank text is a success with an empty string, where numbers and booleans report a failure.
    EXPECT_TRUE(blanks.ok);
    EXPECT_EQ("", blanks.value);
    EXPECT_EQ(0u, read<String>(" a ", "").rest);

    String out;
    // The length limits the text before blanks are removed: four characters are "  ab", which
    // leaves "ab".
    EXPECT_TRUE(textToValue(out, "  abc", 4));
    EXPECT_EQ("ab", out);
    int32 number = 0;
    EXPECT_TRUE(textToValue(number, "123", 2));
    EXPECT_EQ(12, number);
}

TEST(TextToValue, SplitText)
{
    // Without skipping there is one piece more than there are separators, so "" gives one empty
    // piece and "|" gives two.
    struct Case
    {
        const char* text;
        bool skipEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a||b|", false, {"a", "", "b", ""}},
        {"a||b|", true, {"a", "b"}},
        {"", false, {""}},
        {"", true, {}},
        {"|", false, {"", ""}},
        {"abc", false, {"abc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces;
        for (StringView piece : splitText(c.text, '|', c.skipEmpty))
            pieces.emplace_back(piece);
        EXPECT_EQ(c.pieces, pieces);
    }
    const char text[] = "x|y";
    const std::vector<StringView> pieces = splitText(text, 3, '|', false);
    // The text must therefore outlive the pieces taken from it.
    EXPECT_EQ(text + 2, pieces[1].data()); // pieces point into the text
}

} // namespace
} // namespace Quelmarsh::Core
