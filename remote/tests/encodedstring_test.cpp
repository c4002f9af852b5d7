/*
 * Checks the two byte forms of a top-level text, what moves a process from one to the other, and
 * the create, copy, move and compare operations registered for the type. Only writing depends on
 * the switch: both forms must read before and after it. The form tests run their bodies in a child
 * process and learn the outcome from its exit code.
 */
#include "remote/dataobjects.h"

#include "core/typeregistry.h"
#include "remote/tests/remote_testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace Quelmarsh::Zentrome
{
namespace
{

using namespace Testing;
using DTOIPC::Testing::decode;
using DTOIPC::Testing::encode;
using DTOIPC::Testing::le;

// Each name follows its length: 0x08 for Zentrome, 0x0E for the 14 characters of encoded-string.
// Then come the field count 1, 0x30 for field index 0, the text as a 32-bit length 3 with its
// letters, and 0x21 as the end.
const Bytes kObjectForm = Bytes{0x00, 0x08} + "Zentrome" + Bytes{0x0A, 0x0E} + "encoded-string" +
                          Bytes{0x01, 0x30, 0x03, 0x00, 0x00, 0x00} + "abc" + Bytes{0x21};
// The full name of 0x17 = 23 characters is followed directly by length and letters, with no field
// count, index or end byte.
const Bytes kCoderForm =
    Bytes{0x01, 0x17} + "Zentrome::EncodedString" + Bytes{0x03, 0x00, 0x00, 0x00} + "abc";

// The form of a top-level text depends on what the process has written before, so these
// run in fresh processes. A failed check names itself on stderr and ends the child with 1.
void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(1);
}

// True when the bytes give a value of the registered type that holds abc, with nothing left
// unread.
bool readsAbc(const Bytes& bytes)
{
    const Core::TypeInfo* type = remoteType("Zentrome::EncodedString");
    const auto decoded = decode(bytes);
    return decoded.value.type() == type && decoded.bytesLeft == 0 &&
           valueOf<EncodedString>(decoded.value).raw == "abc";
}

TEST(EncodedStringDeathTest, SwitchesToTheCoderFormOnceARecordWithATextWasWritten)
{
    // This style starts the test program anew for the child; a plain fork would inherit whatever
    // earlier tests had written.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        // Has to be the child's first write, ahead of the archive below.
        check(encode(typedValue("Zentrome::EncodedString", textOf("abc"))).bytes == kObjectForm,
              "object form");
        check(readsAbc(kObjectForm), "object form read back");
        check(readsAbc(kCoderForm), "coder form read before the switch");

        ContentArchive archive;
        archive.guid = textOf("g");
        // Written only for its effect on the process; the bytes are not needed.
        encode(typedValue("Zentrome::ContentArchive", archive));
        check(encode(typedValue("Zentrome::EncodedString", textOf("abc"))).bytes == kCoderForm, "coder form");
        check(readsAbc(kCoderForm), "coder form read back");
        check(readsAbc(kObjectForm), "object form read after the switch");
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

// Reading a text in coder form from a peer that has switched does not switch this process.
TEST(EncodedStringDeathTest, ReadingTheCoderFormLeavesTheProcesssOwnForm)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        check(readsAbc(kCoderForm), "coder form read in a fresh process");
        check(encode(typedValue("Zentrome::EncodedString", textOf("abc"))).bytes == kObjectForm,
              "object form");
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(EncodedString, ValueOperationsCopyTheTextAndMoveTheCount)
{
    const Core::TypeInfo* type = remoteType("Zentrome::EncodedString");
    auto* made = static_cast<EncodedString*>(type->create());
    EXPECT_EQ(1, made->referenceCount());
    EXPECT_TRUE(made->raw.empty());

    EncodedString source = textOf("abc");
    // Raises the source's count to 2, so that a copied count could be told from the target's own
    // 1.
    source.addRef();
    type->copy(&source, made);
    EXPECT_EQ("abc", made->raw);
    EXPECT_EQ(1, made->referenceCount());
    EXPECT_TRUE(type->equals(&source, made));

    made->raw = "abd";
    EXPECT_FALSE(type->equals(&source, made));
    // Unlike the copy, the move brings the count along: the target goes from 1 to 2 and the source
    // is left at -1000.
    type->move(&source, made);
    EXPECT_EQ("abc", made->raw);
    EXPECT_EQ(2, made->referenceCount());
    EXPECT_EQ(-1000, source.referenceCount());
    type->destroy(made); // through the deleting destructor, whatever the count
}

} // namespace
} // namespace Quelmarsh::Zentrome
