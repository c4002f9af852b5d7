/*
 * Checks the core of the string classes: width, conversion between encodings, assignment,
 * ownership of buffers, views, variants, resizing, normalization and the bridge to platform
 * strings. A string holds either 8-bit or wide text, and several accessors convert it in place, so
 * the order of the checks in a test matters. Encodings are named by code page or taken from the
 * default encoding, which a test sets with a DefaultEncoding object. The last test runs
 * conversions on four threads at once.
 */
#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/tests/fstring_testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

TEST(String, MadeWithoutArgumentsIsEmptyWide)
{
    String string;
    EXPECT_TRUE(string.isWideString());
    EXPECT_EQ(0, string.length());
    // Reading an empty wide string as 8-bit text gives an empty text without converting it, which
    // the next check confirms.
    EXPECT_STREQ("", string.text8());
    EXPECT_TRUE(string.isWideString());
    EXPECT_EQ(nullptr, string.rawBuffer());

    // On an empty string toMultiByte succeeds but keeps the width, while convertToMultiByte below
    // does switch it.
    EXPECT_TRUE(string.toMultiByte(0));
    EXPECT_TRUE(string.isWideString());
    EXPECT_TRUE(string.convertToMultiByte(0));
    EXPECT_FALSE(string.isWideString());

    ConstString view;
    // A view made without arguments is 8-bit, unlike a String.
    EXPECT_FALSE(view.isWideString());
    EXPECT_STREQ("", view.text8());
    EXPECT_EQ(0, view.text16()[0]);
}

TEST(String, MacRomanRoundTrip)
{
    DefaultEncoding macRoman(kCFStringEncodingMacRoman);
    String string(u"Grüße");
    // Each character fits into one Mac Roman byte: 0x9F is ü and 0xA7 is ß. Reading the bytes
    // leaves the string 8-bit, as the next line checks.
    EXPECT_EQ(std::string("\x47\x72\x9F\xA7\x65"), bytes(string));
    EXPECT_FALSE(string.isWideString());
    EXPECT_EQ(u"Grüße", units(string));
    EXPECT_TRUE(string.isWideString());
    EXPECT_EQ(u'ü', string.getChar16(2));
    // Asking for an 8-bit character converts the whole string, not just the character returned.
    EXPECT_EQ('\x9F', string.getChar8(2));
    EXPECT_FALSE(string.isWideString());
}

TEST(String, DefaultEncodingIsReadAtEachCall)
{
    String string(u"日本");
    {
        DefaultEncoding macRoman(kCFStringEncodingMacRoman);
        // Works on a copy, because the conversion replaces both characters by question marks and
        // cannot be undone.
        String copy(string);
        EXPECT_TRUE(copy.toMultiByte(0));
        EXPECT_EQ(2, copy.length());
        EXPECT_STREQ("??", copy.text8());
    }
    {
        DefaultEncoding japanese(kCFStringEncodingShiftJIS_X0213);
        // The same call now finds another default encoding and keeps the text, at two bytes per
        // character.
        EXPECT_TRUE(string.toMultiByte(0));
        EXPECT_EQ(std::string("\x93\xFA\x96\x7B"), bytes(string));
        EXPECT_EQ(u"日本", units(string));
    }
}

TEST(String, ShiftJisKeepsBackslashAndTilde)
{
    DefaultEncoding japanese(kCFStringEncodingShiftJIS_X0213);
    // 0x83 0x5C is one character whose second byte is a backslash.
    String string("a\\~\x83\x5C", -1);
    // Five bytes give four characters. The single 0x5C stays a backslash, whereas the 0x5C behind
    // 0x83 belongs to the character before it.
    EXPECT_EQ(u"a\\~ソ", units(string));
    EXPECT_EQ(std::string("a\\~\x83\x5C"), bytes(string));
}

TEST(String, CodePages)
{
    struct Case
    {
        uint32 codePage;
        const char8* expected;
    };
    // "é€" in each 8-bit encoding; unknown code pages are ASCII.
    const Case cases[] = {
        {kCP_MacRoman, "\x8E\xDB"},
        {kCP_ANSI, "\xE9\x80"},
        {kCP_Utf8, "\xC3\xA9\xE2\x82\xAC"},
        {kCP_US_ASCII, "??"},
        {1251, "??"},
        {kCP_MacCEE, "\x8E?"},
        {kCP_ShiftJIS, "\x85\x7E\x85\x40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        String string(u"é€");
        EXPECT_TRUE(string.convertToMultiByte(c.codePage));
        EXPECT_STREQ(c.expected, string.text8());

        String back(c.expected, c.codePage, -1, true);
        // A question mark stands for a character that was lost, so those rows cannot be turned
        // back into the original text.
        if (std::strchr(c.expected, '?') == nullptr)
        {
            EXPECT_EQ(u"é€", units(back));
        }
    }
    // ASCII refuses bytes above 127.
    EXPECT_EQ(0, ConstString::multiByteToWideString(nullptr, "\xE9", 0, 1251));
}

TEST(String, FromUTF8)
{
    // Starts as wide text, so the checks show that a failed call both empties the string and makes
    // it 8-bit. 0xC3 opens a two-byte sequence and 0x28 cannot continue it.
    String invalid(u"x");
    EXPECT_FALSE(invalid.fromUTF8("\xC3\x28"));
    EXPECT_FALSE(invalid.isWideString());
    EXPECT_EQ(0, invalid.length());

    String valid;
    EXPECT_TRUE(valid.fromUTF8("\xC3\xA9"));
    EXPECT_TRUE(valid.isWideString());
    // Stops the test here if the length is wrong, since the next line reads the first character.
    ASSERT_EQ(1, valid.length());
    EXPECT_EQ(char16(0x00E9), valid.getChar16(0));

    // The own buffer as the source is read before it is freed.
    String own("\xC3\xA9t\xC3\xA9", -1);
    EXPECT_TRUE(own.fromUTF8(own.text8()));
    EXPECT_EQ(u"été", units(own));

    // So is a part of it.
    String tail("ab\xC3\xA9z", -1);
    EXPECT_TRUE(tail.fromUTF8(tail.text8() + 2));
    EXPECT_EQ(u"éz", units(tail));
}

TEST(String, ConvertingConstructor)
{
    // The count cuts the source to two characters before it is converted.
    String cut("abc", kCP_Utf8, 2, true);
    EXPECT_TRUE(cut.isWideString());
    EXPECT_EQ(u"ab", units(cut));

    // With nothing to convert the string stays 8-bit, even though the constructor was asked for
    // wide text.
    String empty("", kCP_Utf8, -1, true);
    EXPECT_FALSE(empty.isWideString());
    EXPECT_EQ(0, empty.length());

    // The count is in source bytes, not characters: two bytes make one é.
    String exact("\xC3\xA9", kCP_Utf8, 2, true);
    EXPECT_EQ(u"é", units(exact));

    // When the conversion fails, the original two bytes are kept as 8-bit text.
    String invalid("\xFF\xFE", kCP_Utf8, 2, false);
    EXPECT_FALSE(invalid.isWideString());
    EXPECT_EQ(2, invalid.length());

    // A negative count normally means up to the terminator. The last argument says there is none,
    // so nothing is read and the result is empty.
    String negativeUnterminated("abc", kCP_Utf8, -1, false);
    EXPECT_TRUE(negativeUnterminated.isWideString());
    EXPECT_EQ(0, negativeUnterminated.length());

    // A terminated text shorter than n is not read past its terminator.
    String shortText("ab", kCP_Utf8, 50, true);
    EXPECT_EQ(u"ab", units(shortText));
}

TEST(String, Assignment)
{
    String string("hello", -1);
    const void* before = string.rawBuffer();
    string.assign(string.text8());
    // Assigning its own buffer must leave the string alone; freeing the buffer first would destroy
    // the source.
    EXPECT_EQ(before, string.rawBuffer());
    EXPECT_EQ(5, string.length());

    // A count of 0 releases the buffer instead of keeping an empty text in it.
    string.assign("abc", 0);
    EXPECT_EQ(nullptr, string.rawBuffer());
    EXPECT_FALSE(string.isWideString());

    // Without the terminator rule the count alone decides, so the zero in the middle is part of
    // the text.
    string.assign("a\0b", 3, false);
    EXPECT_EQ(3, string.length());
    // Compares four bytes to include the terminator behind the three characters.
    EXPECT_EQ(0, std::memcmp("a\0b", string.rawBuffer(), 4));
    string.assign("xyz", -1, false);
    EXPECT_EQ(3, string.length()) << "a negative count without the terminator rule changes nothing";

    string.assign(u"wide", 2);
    EXPECT_TRUE(string.isWideString());
    EXPECT_EQ(u"wi", units(string));

    string.assign('x', 3);
    EXPECT_EQ("xxx", bytes(string));
    // A count of 0 adds no characters but still sets the width.
    string.assign(u'y', 0);
    EXPECT_TRUE(string.isWideString());
    EXPECT_EQ(0, string.length());

    // A part of the own text as the source.
    String part("hello world", -1);
    part.assign(ConstString(part, 6));
    EXPECT_EQ("world", bytes(part));

    // The view covers "abcd", and the count of the copy cuts that to two characters.
    String copy(ConstString("abcdef", 4), 2);
    EXPECT_EQ("ab", bytes(copy));
    // An empty view still passes its width on.
    String emptyWide{ConstString(u"", 0)};
    EXPECT_TRUE(emptyWide.isWideString());
}

TEST(String, MovesSwapsAndBlocks)
{
    String a("abc", -1);
    String b(std::move(a));
    // The source of a move gives its buffer away and is left empty.
    EXPECT_EQ(nullptr, a.rawBuffer());
    EXPECT_FALSE(a.isWideString());
    EXPECT_EQ("abc", bytes(b));

    String wide(u"xy");
    b.swapContent(wide);
    // The swap exchanges the width together with the buffer.
    EXPECT_TRUE(b.isWideString());
    EXPECT_EQ("abc", bytes(wide));

    // The caller owns the block from here on. The string keeps its width, although it is empty.
    void* block = b.pass();
    EXPECT_EQ(0, b.length());
    EXPECT_TRUE(b.isWideString());
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(u'x', static_cast<char16*>(block)[0]);
    // Giving the block back hands over ownership again, so it is not freed here. The flag tells
    // the string that the block holds wide text.
    b.take(block, true);
    EXPECT_EQ(u"xy", units(b));

    auto* adopted = static_cast<char8*>(std::malloc(6));
    std::memcpy(adopted, "ab\0cd", 6);
    b.take(adopted, false);
    // The length is measured up to the first zero, not taken from the six bytes of the block.
    EXPECT_EQ(2, b.length());
    b.take(nullptr, false);
    EXPECT_EQ(0, b.length());
}

TEST(ConstString, ViewsAndCopies)
{
    const char8* four = "abcd";
    // An offset past the end gives an empty view.
    EXPECT_EQ(0, ConstString(ConstString(four), 10, -1).length());
    // A negative offset counts as 0, so the view begins at the same address as the text and copies
    // nothing.
    ConstString front(ConstString(four), -3, 2);
    EXPECT_EQ(2, front.length());
    EXPECT_EQ(four, front.rawBuffer());
    ConstString middle(ConstString(u"abcd"), 1, 10);
    // The count of 10 is clipped to the 4 - 1 = 3 characters that remain.
    EXPECT_EQ(3, middle.length());
    EXPECT_EQ(u'b', middle.getChar16(0));
    // On this wide view getChar8 gives 0, although 'b' exists in 8-bit encodings.
    EXPECT_EQ(0, middle.getChar8(0));

    ConstString hello("hello");
    // The filler shows how much is written: an offset past the end stores the terminator and
    // touches nothing behind it.
    char8 dest[8] = "XXXXXXX";
    EXPECT_EQ(0, ConstString("abcde").copyTo8(dest, 7));
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ('X', dest[1]);
    EXPECT_EQ(2, hello.copyTo8(dest, 1, 2));
    EXPECT_STREQ("el", dest);
    EXPECT_EQ(0, hello.copyTo8(nullptr));

    char16 dest16[8];
    EXPECT_EQ(4, hello.copyTo16(dest16, 1));
    EXPECT_EQ(std::u16string(u"ello"), std::u16string(dest16));
    EXPECT_EQ(3, ConstString(u"héé").copyTo8(dest));
    EXPECT_STREQ("h\x8E\x8E", dest);

    String result("untouched", -1);
    EXPECT_TRUE(hello.extract(result, 1, 100));
    EXPECT_EQ("ello", bytes(result));
    // An offset equal to the length fails and leaves the earlier result in place, while a count
    // that is too long is clipped.
    EXPECT_FALSE(hello.extract(result, 5));
    EXPECT_EQ("ello", bytes(result));
    // The result may be the source itself: characters 1 and 2 of "ello" are "ll".
    EXPECT_TRUE(result.extract(result, 1, 2));
    EXPECT_EQ("ll", bytes(result));
}

TEST(ConstString, ViewOfVariant)
{
    FVariant text8("abc");
    ConstString view8(text8);
    EXPECT_FALSE(view8.isWideString());
    EXPECT_EQ(3, view8.length());

    FVariant owned;
    auto* block = static_cast<char16*>(std::malloc(3 * sizeof(char16)));
    std::memcpy(block, u"xy", 3 * sizeof(char16));
    // The variant takes the block over, so the test does not free it. The three units include the
    // terminator, which the view needs to find its length.
    owned.adoptString16(block);
    ConstString view16(owned);
    EXPECT_TRUE(view16.isWideString());
    EXPECT_EQ(2, view16.length());

    FVariant number(int64(5));
    // A variant that holds a number gives an empty 8-bit view and is not printed as text.
    ConstString none(number);
    EXPECT_FALSE(none.isWideString());
    EXPECT_EQ(0, none.length());
}

TEST(FVariant, CopiesOwnTheirValues)
{
    FVariant text("borrowed");
    FVariant copy(text);
    EXPECT_TRUE(copy.isOwner());
    // A copy has its own buffer even when the original just borrows its text.
    EXPECT_NE(text.getString8(), copy.getString8());
    EXPECT_STREQ("borrowed", copy.getString8());
    copy = FVariant(2.5);
    EXPECT_EQ(FVariant::kFloat, copy.getType());
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
}

TEST(String, Resize)
{
    String string;
    // Resizing to 3 makes room and fills it with spaces, but the length stays 0. The buffer is
    // therefore read through the raw pointer below.
    ASSERT_TRUE(string.resize(3, true, true));
    EXPECT_EQ(0, string.length());
    const auto* units16 = static_cast<const char16*>(string.rawBuffer());
    EXPECT_EQ(std::u16string(u"   "), std::u16string(units16, 3));
    EXPECT_EQ(0, units16[3]);

    // Size 0 frees the buffer and still applies the requested width.
    EXPECT_TRUE(string.resize(0, false));
    EXPECT_EQ(nullptr, string.rawBuffer());
    EXPECT_FALSE(string.isWideString());
    EXPECT_FALSE(string.resize(-1, false));
}

TEST(String, MultiByteConversionCounts)
{
    // Without a destination the call returns the room needed, including the terminator: 3 + 1 = 4.
    EXPECT_EQ(4, ConstString::multiByteToWideString(nullptr, "abc", 0, kCP_Utf8));
    char16 dest[4] = {u'x', u'x', u'x', u'x'};
    // An empty source returns 0 and not 1, but the terminator is written.
    EXPECT_EQ(0, ConstString::multiByteToWideString(dest, "", 3));
    EXPECT_EQ(0, dest[0]);
    // The count leaves out the terminator: two characters are stored plus a zero, so the
    // destination needs room for one more than the count.
    EXPECT_EQ(3, ConstString::multiByteToWideString(dest, "abc", 2, kCP_Utf8));
    EXPECT_EQ(std::u16string(u"ab"), std::u16string(dest));

    EXPECT_EQ(0, ConstString::wideStringToMultiByte(nullptr, nullptr, 0));
    // Two characters take three bytes each in UTF-8. Just a lower bound is checked, so callers
    // should treat the result as room to reserve, not as the exact size.
    EXPECT_GE(ConstString::wideStringToMultiByte(nullptr, u"日本", 0, kCP_Utf8), 6);
    char8 out[8];
    EXPECT_EQ(3, ConstString::wideStringToMultiByte(out, u"ab", 7, kCP_MacRoman));
    EXPECT_STREQ("ab", out);
}

TEST(String, Normalize)
{
    // An e followed by a combining accent; NFC joins the two into one unit and NFD splits them
    // again.
    String decomposed(u"e\u0301");
    EXPECT_TRUE(decomposed.normalize(ConstString::kNFC));
    EXPECT_EQ(u"\u00E9", units(decomposed));
    EXPECT_TRUE(decomposed.normalize(ConstString::kNFD));
    EXPECT_EQ(u"e\u0301", units(decomposed));
    // The ligature is replaced by its two letters in the compatibility forms; NFC alone would keep
    // it.
    String ligature(u"\uFB01");
    EXPECT_TRUE(ligature.normalize(ConstString::kNFKC));
    EXPECT_EQ(u"fi", units(ligature));

    String narrow("e", -1);
    // Normalizing works on wide text, so 8-bit text with content is refused, while an empty string
    // succeeds.
    EXPECT_FALSE(narrow.normalize(0));
    String nothing;
    EXPECT_TRUE(nothing.normalize(0));
}

TEST(String, PlatformStringBridge)
{
    String wide(u"Grüße");
    auto platform = wide.toCFStringRef();
    // Ends the test on a null result, because the next line dereferences it.
    ASSERT_TRUE(platform);
    EXPECT_EQ(u"Grüße", platform->units);

    String narrow("x", -1);
    EXPECT_TRUE(narrow.fromCFStringRef(platform.get(), kCFStringEncodingMacRoman));
    // The literal is split because the e would otherwise be read as a further hex digit of the
    // escape before it.
    EXPECT_EQ(std::string("Gr\x9F\xA7"
                          "e"),
              bytes(narrow));
    // No room for more than two bytes per unit, no missing characters.
    PlatformString japanese{u"日本", false};
    EXPECT_FALSE(narrow.fromCFStringRef(&japanese, kCFStringEncodingMacRoman));
    EXPECT_TRUE(narrow.fromCFStringRef(&japanese, kCFStringEncodingShiftJIS_X0213));
    // Two units at two bytes each just fit the limit.
    EXPECT_EQ(4, narrow.length());
    PlatformString euros{u"€€", false};
    // The euro sign takes three bytes in UTF-8, so two of them need 6 bytes where 2 * 2 = 4 are
    // allowed.
    EXPECT_FALSE(narrow.fromCFStringRef(&euros, kCFStringEncodingUTF8));

    PlatformString empty;
    // An empty platform string is reported as a failure, just like a null pointer.
    EXPECT_FALSE(wide.fromCFStringRef(&empty));
    EXPECT_FALSE(wide.fromCFStringRef(nullptr));
    EXPECT_TRUE(wide.fromCFStringRef(&japanese));
    EXPECT_EQ(u"日本", units(wide));

    // 8-bit text is read in the given encoding; invalid bytes give no platform string.
    String macRoman("\x8E", -1);
    auto decoded = macRoman.toCFStringRef(kCFStringEncodingMacRoman, true);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isMutable);
    EXPECT_EQ(u"é", decoded->units);
    EXPECT_FALSE(macRoman.toCFStringRef());
}

TEST(String, ConversionsOnManyThreads)
{
    // Each thread keeps its own converters; results never mix.
    std::vector<std::thread> threads;
    // Each thread writes to its own counter, so no lock is needed; the counters are read after the
    // threads have been joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value, since the loop variable changes while the thread
        // runs.
        threads.emplace_back(
            [t, &failures]
            {
                for (int i = 0; i < 500; ++i)
                {
                    String string(t % 2 ? u"日本語" : u"Grüße");
                    // Odd threads use Shift JIS and even ones Mac Roman, so a converter shared by
                    // mistake would show up as wrong text. Naming the code page keeps the test
                    // independent of the default encoding.
                    uint32 codePage = t % 2 ? kCP_ShiftJIS : kCP_MacRoman;
                    if (!string.convertToMultiByte(codePage) || !string.toWideString(codePage) ||
                        units(string) != (t % 2 ? u"日本語" : u"Grüße"))
                        ++failures[static_cast<size_t>(t)];
                }
            });
    }
    // Has to finish before the counters are checked; destroying a thread that was not joined would
    // end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int failed : failures)
        EXPECT_EQ(0, failed);
}

} // namespace
} // namespace Quelmarsh
