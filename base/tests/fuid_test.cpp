/*
 * Pins down the 16-byte identifier: its byte order, its plain and registry text forms, how
 * leniently text is parsed, generation, and the source-code templates it can print. Two helpers
 * turn an id into a std::string, so the tests can compare whole texts. Published interface ids
 * serve as reference values next to made-up ones.
 */
#include "base/fobject.h"
#include "base/fuid.h"
#include "base/iupdatehandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quelmarsh
{
namespace
{

std::string plain(const FUID& id)
{
    // 32 hex digits and the terminator.
    char8 text[33];
    id.toString(text);
    return text;
}

std::string braced(const FUID& id)
{
    // The registry form has 32 digits, 4 hyphens and 2 braces, so 38 characters and a terminator
    // need 39 bytes.
    char8 text[40];
    id.toRegistryString(text);
    return text;
}

TEST(FUID, WordsAreStoredMostSignificantByteFirst)
{
    FUID id(0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E);
    // The first word 0xF52B7AAE must give F5, 2B, 7A, AE whatever the byte order of the machine.
    const uint8 expected[16] = {0xF5, 0x2B, 0x7A, 0xAE, 0xDE, 0x72, 0x41, 0x6D,
                                0x8A, 0xF1, 0x8A, 0xCE, 0x9D, 0xD7, 0xBD, 0x5E};
    EXPECT_EQ(0, std::memcmp(id.bytes(), expected, 16));

    uint32 l1, l2, l3, l4;
    id.to4Int(l1, l2, l3, l4);
    EXPECT_EQ(0xF52B7AAEu, l1);
    EXPECT_EQ(0xDE72416Du, l2);
    EXPECT_EQ(0x8AF18ACEu, l3);
    EXPECT_EQ(0x9DD7BD5Eu, l4);
    EXPECT_EQ(0x8AF18ACEu, id.getLong3());
}

TEST(FUID, TextForms)
{
    FUID unknown(0, 0, 0xC0000000, 0x46);
    EXPECT_EQ("0000000000000000C000000000000046", plain(unknown));
    EXPECT_EQ("{00000000-0000-0000-C000-000000000046}", braced(unknown));
    EXPECT_EQ(FUnknown::iid, unknown);
    EXPECT_EQ("{F5246D56-8654-4D60-B026-AFB57B697B37}", braced(IUpdateHandler::iid));
    EXPECT_EQ("{C3BF6EA2-3099-4752-9B6B-F9901EE33E9B}", braced(InterfaceIds::kBStream));
    EXPECT_EQ("{D45406B9-3A2D-4443-9DAD-9BA985A1454B}", braced(InterfaceIds::kCopy));
}

TEST(FUID, FromStringChecksOnlyTheLength)
{
    // Starts from a known value, so a refused text that still wrote into the id would show.
    FUID id(1, 2, 3, 4);
    EXPECT_FALSE(id.fromString(nullptr));
    EXPECT_FALSE(id.fromString(""));
    EXPECT_FALSE(id.fromString(std::string(31, 'a').c_str()));
    EXPECT_FALSE(id.fromString(std::string(33, 'a').c_str()));
    EXPECT_EQ(FUID(1, 2, 3, 4), id); // unchanged after the failures

    // Lower-case digits are accepted, but the output is upper case.
    ASSERT_TRUE(id.fromString("f52b7aaede72416d8af18ace9dd7bd5e"));
    EXPECT_EQ("F52B7AAEDE72416D8AF18ACE9DD7BD5E", plain(id));

    // A pair without a number gives 0; a pair whose second character is no digit gives the first.
    ASSERT_TRUE(id.fromString("zz7z000000000000000000000000000A"));
    EXPECT_EQ(0x00, id.bytes()[0]);
    EXPECT_EQ(0x07, id.bytes()[1]);
    EXPECT_EQ(0x0A, id.bytes()[15]);
}

TEST(FUID, FromRegistryStringIgnoresBracesAndHyphens)
{
    FUID id;
    // Without the closing brace the text has 37 characters and is refused.
    EXPECT_FALSE(id.fromRegistryString("{F52B7AAE-DE72-416D-8AF1-8ACE9DD7BD5E"));
    // Has the right 38 characters. Only positions count: whatever stands at 0, 9, 14, 19, 24 and
    // 37 is skipped unread.
    ASSERT_TRUE(id.fromRegistryString("xF52B7AAEyDE72z416D_8AF1.8ACE9DD7BD5E!"));
    EXPECT_EQ(IDependent::iid, id);
}

TEST(FUID, GenerateMakesValidDistinctIds)
{
    FUID a, b;
    EXPECT_FALSE(a.isValid());
    ASSERT_TRUE(a.generate());
    ASSERT_TRUE(b.generate());
    EXPECT_TRUE(a.isValid());
    EXPECT_NE(a, b);
    // The high half of byte 6 holds the version of a UUID.
    EXPECT_EQ(0x40, a.bytes()[6] & 0xF0); // version 4
    EXPECT_TRUE(FObject::iid().isValid());
}

TEST(FUID, PrintTemplatesAndCutting)
{
    // The small words show the padding to eight digits.
    FUID id(1, 2, 3, 0xABCDEF01);
    struct Case
    {
        int32 style;
        const char8* expected;
    } cases[] = {
        {0, "INLINE_UID (0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)"},
        {1, "DECLARE_UID (0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)"},
        {2, "FUID (0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)"},
        {3, "DECLARE_CLASS_IID (Interface, 0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)"},
        {7, "DECLARE_CLASS_IID (Interface, 0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)"},
    };
    // Style 7 has no template of its own and prints the same text as style 3.
    for (const Case& c : cases)
    {
        char8 buffer[128];
        id.print(c.style, buffer, sizeof buffer);
        EXPECT_STREQ(c.expected, buffer) << c.style;
    }
    char8 small[10];
    // Ten bytes hold nine characters and the terminator, so the text is cut but still ended.
    id.print(7, small, sizeof small);
    EXPECT_STREQ("DECLARE_C", small);
    EXPECT_EQ(9u, std::strlen(small));

    testing::internal::CaptureStdout();
    // Without a buffer the text goes to standard output, followed by a newline.
    id.print(2);
    EXPECT_EQ("FUID (0x00000001, 0x00000002, 0x00000003, 0xABCDEF01)\n",
              testing::internal::GetCapturedStdout());
}

} // namespace
} // namespace Quelmarsh
