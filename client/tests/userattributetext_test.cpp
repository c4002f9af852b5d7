/*
 * Covers two text helpers: one splits a user attribute id into kind, precision and display name,
 * the other doubles single quotes. The parser writes into a record that refers to string objects,
 * so each case starts from a record filled with marks and then shows which fields were written and
 * which were left alone. The quote helper works in place on a string object and leaves it in 8-bit
 * form.
 */
#include "client/facade/userattributetext.h"

#include "base/iptr.h"
#include "base/stringobject.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::Obrinet
{
namespace UserAttributeTextTest
{
namespace
{

std::string utf8Of(IString* text)
{
    String value(text);
    value.toMultiByte(kCP_Utf8);
    // An empty string is answered directly, so std::string is not built from text8 in that case.
    return value.isEmpty() ? "" : value.text8();
}

// A host record whose every field says "untouched" until something writes it.
struct HostRecord
{
    // 9 and 77 are marks: the ids tested below set kinds 1 to 3 and no precision of 77. The record
    // refers to the two string objects, so what the parser writes shows up in displayName and id.
    HostRecord()
    {
        displayName->setText8("untouched");
        id->setText8("untouched");
        record = {displayName, id, 9, 77};
    }

    IPtr<StringObject> displayName = owned(new StringObject);
    IPtr<StringObject> id = owned(new StringObject);
    QmMedia::UserAttributeDescription record;
};

TEST(UserAttributeText, ReadsTheThreeFormsOfUserAttributeIds)
{
    struct Case
    {
        const char8* id;
        bool parsed;
        int32 kind;
        // Only 16 bits are kept: 70000 - 65536 = 4464, while the id text still says 70000.
        int16 precision;
        // Some literals below are split after \x9F, because the letter e directly behind it would
        // be read as one more hex digit.
        std::string displayName; // UTF-8
        std::string writtenId;
    };
    // For "UserNum2_My_Rating" the kind is 2, the digits before the first underscore give
    // precision 2, and the rest becomes "My Rating" with its underscores turned into spaces. The
    // id itself is written unchanged. Without digits, as in "UserNum_X", the precision keeps its
    // mark and the parse fails.
    const Case cases[] = {
        {"UserNum2_My_Rating", true, 2, 2, "My Rating", "UserNum2_My_Rating"},
        {"UserText_Mood_Board", true, 1, 77, "Mood Board", "UserText_Mood_Board"},
        {"UserBool_Loved", true, 3, 77, "Loved", "UserBool_Loved"},
        // Not UTF-8 by chance: the name reaches the wide record text intact.
        {"UserText_Gr\xC3\xB6\xC3\x9F"
         "e",
         true, 1, 77,
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "UserText_Gr\xC3\xB6\xC3\x9F"
         "e"},
        // The number's low 16 bits, a sign included.
        {"UserNum70000_Big", true, 2, 4464, "Big", "UserNum70000_Big"},
        {"UserNum-3_Minus", true, 2, -3, "Minus", "UserNum-3_Minus"},
        // A form without a name: the kind is set, the texts are written, the answer is no.
        {"UserBool_", false, 3, 77, "", "UserBool_"},
        {"UserNum_X", false, 2, 77, "", "UserNum_X"},
        {"UserNum5", false, 2, 5, "", "UserNum5"},
        // Other forms change nothing; the compare is case-sensitive.
        {"Text_abc", false, 9, 77, "untouched", "untouched"},
        {"userbool_abc", false, 9, 77, "untouched", "untouched"},
        {"UserTextMood", false, 9, 77, "untouched", "untouched"},
        {"", false, 9, 77, "untouched", "untouched"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        HostRecord host;
        EXPECT_EQ(c.parsed, parseUserAttributeId(c.id, &host.record));
        EXPECT_EQ(c.kind, host.record.kind);
        EXPECT_EQ(c.precision, host.record.precision);
        EXPECT_EQ(c.displayName, utf8Of(host.displayName));
        EXPECT_EQ(c.writtenId, utf8Of(host.id));
    }
}

TEST(UserAttributeText, RefusesMissingIdOrRecord)
{
    HostRecord host;
    EXPECT_FALSE(parseUserAttributeId(nullptr, &host.record));
    EXPECT_EQ(9, host.record.kind);
    EXPECT_EQ("untouched", utf8Of(host.id));
    EXPECT_FALSE(parseUserAttributeId("UserText_Mood", nullptr));

    // A record without texts still gets its kind and precision.
    QmMedia::UserAttributeDescription bare{nullptr, nullptr, 0, 0};
    // Null texts are skipped and do not make the parse fail; kind 2 and precision 3 are still
    // taken from the id.
    EXPECT_TRUE(parseUserAttributeId("UserNum3_Stars", &bare));
    EXPECT_EQ(2, bare.kind);
    EXPECT_EQ(3, bare.precision);
}

TEST(UserAttributeText, DoublesEverySingleQuote)
{
    struct Case
    {
        const char* name;
        bool wide;
        // The input is given as UTF-16 in each case; the wide flag decides whether it reaches the
        // string object as such or is converted to UTF-8 first.
        std::u16string text;
        std::string written; // the 8-bit bytes written back
    };
    const Case cases[] = {
        {"one quote", false, u"it's", "it''s"},
        {"no quote", false, u"plain text", "plain text"},
        {"only quotes", false, u"''", "''''"},
        {"empty", false, u"", ""},
        {"wide text becomes UTF-8", true, u"Bj\u00F6rn's '80s", "Bj\xC3\xB6rn''s ''80s"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IPtr<StringObject> text = owned(new StringObject);
        if (c.wide)
            text->setText16(c.text.c_str());
        else
        {
            String narrow(c.text.c_str());
            narrow.toMultiByte(kCP_Utf8);
            text->setText8(narrow.isEmpty() ? "" : narrow.text8());
        }
        escapeQuotes(text);
        // Holds for the wide case too: there the ö comes back as the two bytes C3 B6, and both
        // quotes are doubled.
        EXPECT_FALSE(text->isWideString());
        const char8* written = text->getText8();
        EXPECT_EQ(c.written, std::string(written ? written : ""));
    }
    // Null is accepted; there is nothing to check but that the call returns.
    escapeQuotes(nullptr);
}

} // namespace
} // namespace UserAttributeTextTest
} // namespace Quelmarsh::Obrinet
