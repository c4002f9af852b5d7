/*
 * Checks a message that has a name of its own and keeps typed values under further names, and how
 * it is stored and restored. The first tests use setters and getters alone, including who owns an
 * object given to the message. The archive tests rest on one layout: the message name, a count,
 * then one record per value. Most restore tests assemble such a stream with MessageBytes from
 * single attributes, so that they can choose flags, counts and damage freely. Writers and readers
 * share one stream position, which has to go back to 0 before reading.
 */
#include "framework/services/fmessage.h"

#include "base/classfactory.h"
#include "cm/cmstring.h"
#include "framework/services/fidattribute.h"
#include "framework/services/tests/attributetestobjects.h"
#include "framework/streams/fnewarchive.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using AttributeTest::Counted;
using AttributeTest::Foreign;
using Testing::ByteVectorStream;
using Testing::TestArchive;

// A Cm object whose class the factory does not know: reading it back fails with -98.
class Unregistered : public CmObject
{
public:
    QM_DECLARE_CLASS(Unregistered, CmObject)
};

TEST(FMessage, KeepsOneValueOfEachKindPerName)
{
    FMessage message("Unload");
    EXPECT_TRUE(message.isMessage("Unload"));
    // Message names are compared with regard to case, and null matches no name.
    EXPECT_FALSE(message.isMessage("unload"));
    EXPECT_FALSE(message.isMessage(nullptr));

    message.setInt("n", 7);
    message.setInt("n", 8); // replaces
    message.setFloat("f", 2.5);
    char8 lent[] = "copied";
    message.setString8("s", lent);
    // Changing the buffer after the call shows that the message took a copy; getString8 below
    // still answers "copied".
    lent[0] = 'X';
    message.setString16("w", u"wide");

    int64 number = -1;
    EXPECT_EQ(message.getInt("n", number), kResultOk);
    EXPECT_EQ(number, 8);
    // An absent name sets the output to 0, where FDefaults::getInt leaves it untouched. Callers
    // cannot preset a fallback value here.
    EXPECT_EQ(message.getInt("absent", number), kResultFalse);
    EXPECT_EQ(number, 0);
    double real = -1;
    EXPECT_EQ(message.getFloat("absent", real), kResultFalse);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(message.getFloat("f"), 2.5);
    message.setString8("digits", "42");
    EXPECT_EQ(message.getInt("digits"), 42); // text converted
    EXPECT_STREQ(message.getString8("s"), "copied");
    // Text can be read in either width, whichever setter stored it.
    EXPECT_STREQ(message.getString8("w"), "wide");
    EXPECT_EQ(std::u16string(message.getString("s")), u"copied");
    EXPECT_EQ(message.getString8("n"), nullptr); // not text
    EXPECT_EQ(message.getString8("absent"), nullptr);

    int pointee = 0;
    message.setPointer("p", &pointee);
    EXPECT_EQ(message.getPointer("p"), &pointee);
    // A value of another kind gives null; the integer is not passed off as an address.
    EXPECT_EQ(message.getPointer("n"), nullptr);

    EXPECT_TRUE(message.hasAttribute("p"));
    EXPECT_TRUE(message.removeAttribute("p"));
    EXPECT_FALSE(message.removeAttribute("p"));
    EXPECT_FALSE(message.hasAttribute("p"));
}

TEST(FMessage, HoldsObjectsAndInterfacesByTheirKind)
{
    auto* adopted = new Counted(1);
    auto* retained = new Counted(2);
    Counted uncounted(3);
    Foreign foreign;
    {
        FMessage message("PathChanged");
        // The last argument sets the ownership. With 1 the message takes over the caller's
        // reference, with 2 it adds its own, so the count goes from 1 to 2, and with 0 it keeps
        // the bare pointer, so the object must outlive the message. The object on the stack can
        // only be given with 0.
        message.setObject("adopted", adopted, 1);
        message.setObject("retained", retained, 2);
        message.setObject("uncounted", &uncounted, 0);
        message.setInterface("foreign", &foreign);
        EXPECT_EQ(retained->getRefCount(), 2);
        EXPECT_EQ(uncounted.getRefCount(), 1);
        EXPECT_EQ(foreign.references, 2);

        EXPECT_EQ(message.getObject("adopted"), adopted);
        // The cast goes through FObject to name the FUnknown base that the message hands out.
        EXPECT_EQ(message.getInterface("adopted"), static_cast<FUnknown*>(static_cast<FObject*>(adopted)));
        EXPECT_EQ(message.getInterface("foreign"), &foreign);
        EXPECT_EQ(message.getObject("foreign"), nullptr); // not a Cm object

        // An interface that is a Cm object is handed out as one.
        message.setInterface("cm", static_cast<FObject*>(retained));
        EXPECT_EQ(message.getObject("cm"), retained);
        // A null interface removes the entry instead of storing an empty one.
        message.setInterface("cm", nullptr);
        EXPECT_FALSE(message.hasAttribute("cm"));

        message.setObject("retained", nullptr, 2); // removes, releasing its reference
        EXPECT_EQ(retained->getRefCount(), 1);
    }
    // The message has ended with the block: it gave back its reference to the foreign interface
    // and left the uncounted object alone.
    EXPECT_EQ(foreign.references, 1);
    EXPECT_EQ(uncounted.getRefCount(), 1);
    EXPECT_EQ(Counted::alive, 2); // the adopted one went with the message
    // Gives back the test's own reference; the message's went when the value was set to null.
    retained->release();
}

TEST(FMessage, AnswersBothMessageInterfacesAndIsCreatedThroughThem)
{
    auto* message = new FMessage("VolMount");
    for (const FUID* id : {&IMessage::iid, &IMessage2::iid})
    {
        void* object = nullptr;
        ASSERT_EQ(message->queryInterface(*id, &object), kResultOk);
        // Both ids lead to the IMessage2 part of the object. The pointers are compared as plain
        // addresses, so the cast to that part has to come first.
        EXPECT_EQ(object, static_cast<IMessage2*>(message));
        static_cast<IMessage2*>(object)->release();

        FUnknown* made = ClassFactory::instance()->createObject(id);
        ASSERT_NE(made, nullptr);
        auto* view = static_cast<IMessage2*>(made);
        EXPECT_STREQ(view->getMessageName(), "");
        view->setString16("x", u"y");
        EXPECT_EQ(std::u16string(view->getString16("x")), u"y");
        // The factory hands out exactly one reference, so a single release ends the object.
        EXPECT_EQ(made->release(), 0u);
    }
    EXPECT_STREQ(message->isA(), "FMessage");
    EXPECT_TRUE(message->isTypeOf("CmObject", true));
    // An answer of 0 shows that each query above was balanced by its release.
    EXPECT_EQ(message->release(), 0u);
}

// What restore reads: the name, the count, then attribute records as given.
struct MessageBytes
{
    // The name goes through the archive and the count straight into the stream, in the order
    // restore reads them. The count need not match the records added later, which the failure
    // cases make use of.
    explicit MessageBytes(const char8* name, int32 count)
    {
        writer.writeString(name);
        stream.writeInt32(count);
    }
    void add(FStringIDAttribute& attribute) { EXPECT_TRUE(attribute.store(&writer)); }
    void addRaw(const std::vector<uint8>& bytes)
    {
        stream.bytes.insert(stream.bytes.end(), bytes.begin(), bytes.end());
        // Inserting bytes does not move the stream's position, so it is set to the end for
        // whatever is written next.
        stream.position = int64(stream.bytes.size());
    }
    // Restores into the message from the start.
    bool restoreInto(FMessage& message)
    {
        stream.position = 0;
        // The reader is kept as a member so that a test can still ask for its status after the
        // restore.
        reader = std::make_unique<TestArchive>(&stream, 0, nullptr);
        return message.restore(reader.get());
    }

    // Declared before the writer and reader that point to it, so it is built first and destroyed
    // last.
    ByteVectorStream stream;
    TestArchive writer{&stream, 1, nullptr};
    std::unique_ptr<TestArchive> reader;
};

// Gives the bytes of one record alone, ready to be damaged or repeated.
std::vector<uint8> storedBytes(FStringIDAttribute& attribute)
{
    ByteVectorStream stream;
    TestArchive writer(&stream, 1, nullptr);
    EXPECT_TRUE(attribute.store(&writer));
    return stream.bytes;
}

TEST(FMessage, StoresNeitherTransientValuesNorRawPointers)
{
    // The flag is set on an attribute, which reaches the message through a stream. The attribute's
    // own store writes it all the same; it is the message's store that leaves transient values
    // out.
    FStringIDAttribute transient("t", FStringIDAttribute::kCreateTransient);
    transient.setInt(1);
    FStringIDAttribute kept("k");
    kept.setString8("kept");
    MessageBytes source("DeferWrite", 2);
    source.add(transient);
    source.add(kept);
    FMessage message;
    ASSERT_TRUE(source.restoreInto(message));
    EXPECT_EQ(message.getInt("t"), 1);
    int pointee = 0;
    message.setPointer("p", &pointee);
    message.setInt("n", 5);

    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    // The message holds "t", "k", "p" and "n" by now; the first is transient and the third a raw
    // pointer, so two are written.
    ASSERT_TRUE(message.store(&writer));
    // The name's string form, then the count: only "k" and "n".
    out.position = 0;
    int32 nameBytes = 0;
    ASSERT_TRUE(out.readInt32(nameBytes));
    // The stored length includes the closing NUL. c_str cuts the text there, so that it compares
    // equal to the plain name.
    EXPECT_EQ(std::string(out.bytes.begin() + 4, out.bytes.begin() + 4 + nameBytes).c_str(),
              std::string("DeferWrite"));
    // Skips the 4-byte length and the name, which puts the position on the count.
    out.position = 4 + nameBytes;
    int32 count = 0;
    ASSERT_TRUE(out.readInt32(count));
    EXPECT_EQ(count, 2);

    out.position = 0;
    TestArchive reader(&out, 0, nullptr);
    FMessage back;
    ASSERT_TRUE(back.restore(&reader));
    EXPECT_TRUE(back.isMessage("DeferWrite"));
    EXPECT_STREQ(back.getString8("k"), "kept");
    EXPECT_EQ(back.getInt("n"), 5);
    EXPECT_FALSE(back.hasAttribute("t"));
    EXPECT_FALSE(back.hasAttribute("p"));
}

// The name goes out in the 8-bit string form: count + 1, its bytes as they are, a NUL.
// Messages stored before carry it in the UTF-8 form with its marker; both read back.
TEST(FMessage, StoresItsNameInThe8BitFormAndReadsBothForms)
{
    FStringIDAttribute value("n");
    value.setInt(7);
    std::vector<uint8> valueBytes;
    {
        ByteVectorStream stream;
        FNewArchive archive(&stream, 1, nullptr);
        ASSERT_TRUE(value.store(&archive));
        valueBytes = stream.bytes;
    }
    // The count of 1 as a 32-bit number, lowest byte first.
    const std::vector<uint8> count = {0x01, 0x00, 0x00, 0x00};
    // The name is taken by value, so appending changes a copy and the case tables stay as they
    // are.
    auto join = [&](std::vector<uint8> name)
    {
        name.insert(name.end(), count.begin(), count.end());
        name.insert(name.end(), valueBytes.begin(), valueBytes.end());
        return name;
    };

    struct Case
    {
        const char* what;
        const char8* name;
        std::vector<uint8> nameBytes;
    };
    // "Hi" has length 3, two letters and the NUL; the other name has three bytes and length 4. The
    // bytes 0xE9 must come out unconverted.
    const Case written[] = {
        {"plain", "Hi", {0x03, 0x00, 0x00, 0x00, 'H', 'i', 0x00}},
        {"a byte above 0x7F", "\xE9t\xE9", {0x04, 0x00, 0x00, 0x00, 0xE9, 't', 0xE9, 0x00}},
    };
    for (const Case& c : written)
    {
        FMessage message(c.name);
        message.setInt("n", 7);
        ByteVectorStream stream;
        FNewArchive archive(&stream, 1, nullptr);
        ASSERT_TRUE(message.store(&archive)) << c.what;
        EXPECT_EQ(stream.bytes, join(c.nameBytes)) << c.what;
    }

    // The third form is read but not written, so it is missing from the table above. Its length 6
    // is two letters, the NUL and the three marker bytes EF BB BF.
    const Case stored[] = {
        written[0],
        written[1],
        {"UTF-8 form of older files", "Hi", {0x06, 0x00, 0x00, 0x00, 'H', 'i', 0x00, 0xEF, 0xBB, 0xBF}},
    };
    for (const Case& c : stored)
    {
        ByteVectorStream stream(join(c.nameBytes));
        FNewArchive archive(&stream, 0, nullptr);
        FMessage message;
        ASSERT_TRUE(message.restore(&archive)) << c.what;
        EXPECT_STREQ(message.getMessageName(), c.name) << c.what;
        EXPECT_EQ(message.getInt("n"), 7) << c.what;
        // Ending exactly at the last byte shows that each form of the name was read in full and
        // nothing beyond it.
        EXPECT_EQ(stream.position, int64(stream.bytes.size())) << c.what;
    }
}

TEST(FMessage, ASkippableValueFailureLosesOnlyThatValue)
{
    FStringIDAttribute first("a");
    first.setInt(1);
    FStringIDAttribute unknown("b");
    unknown.setObject(new Unregistered, FAttributeValue::kOwned); // read back as -98
    FStringIDAttribute last("c");
    last.setFloat(3.5);

    // The unreadable value stands between two good ones, so finding "c" proves that reading went
    // on at the right place behind it.
    MessageBytes source("VolMount", 3);
    source.add(first);
    source.add(unknown);
    source.add(last);
    FMessage message;
    message.setInt("old", 1); // replaced by what is read
    ASSERT_TRUE(source.restoreInto(message));
    // The -98 from "b" must not stay in the archive, or the caller would take the whole restore
    // for a failure.
    EXPECT_EQ(source.reader->getStatus(), 0);
    EXPECT_EQ(message.getInt("a"), 1);
    EXPECT_FALSE(message.hasAttribute("b"));
    EXPECT_EQ(message.getFloat("c"), 3.5);
    EXPECT_FALSE(message.hasAttribute("old"));
}

TEST(FMessage, AFailureThatLeavesTheStreamUnreadableEndsTheRestore)
{
    FStringIDAttribute good("a");
    good.setInt(1);
    // Counting from the end finds the flags however long the name is: the value starts at size - 8
    // and the flags at size - 10.
    std::vector<uint8> badKind = storedBytes(good);
    // The flags sit before the 8 value bytes; two kinds at once are a bad record (-97).
    badKind[badKind.size() - 10] = FAttributeValue::kInt | FAttributeValue::kObject;

    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8>> records;
        int32 count;
    };
    const std::vector<Case> cases = {
        {"bad record", {storedBytes(good), badKind, storedBytes(good)}, 3},
        {"stream ends early", {storedBytes(good)}, 3},
        // A count far beyond the bytes ends at the end of the stream, not after
        // two billion failed reads.
        {"huge count", {storedBytes(good)}, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
    {
        MessageBytes source("Unload", c.count);
        for (const auto& record : c.records)
            source.addRaw(record);
        FMessage message;
        // A false answer does not mean an untouched message: values read before the failure are in
        // it, so callers cannot count on the old contents.
        EXPECT_FALSE(source.restoreInto(message)) << c.what;
        EXPECT_EQ(message.getInt("a"), 1) << c.what; // what was read before stays
    }
}

TEST(FMessage, ACountOfZeroKeepsTheValuesButReadsTheName)
{
    // With a count of 0 the old values are not cleared, unlike in the restore above, where "old"
    // gave way to the values read; the name is replaced in both cases.
    MessageBytes source("Renamed", 0);
    FMessage message("Old");
    message.setInt("n", 4);
    ASSERT_TRUE(source.restoreInto(message));
    EXPECT_TRUE(message.isMessage("Renamed"));
    EXPECT_EQ(message.getInt("n"), 4);
}

TEST(FMessage, ACloneLeavesOutValuesMarkedNotToBeCopied)
{
    // The flag is set on an attribute and brought in by a restore, as for the transient value
    // above.
    FStringIDAttribute notCopied("x", FStringIDAttribute::kCreateNotCloned);
    notCopied.setInt(1);
    FMessage restored;
    MessageBytes source("Unload", 1);
    source.add(notCopied);
    ASSERT_TRUE(source.restoreInto(restored));
    ASSERT_TRUE(restored.hasAttribute("x"));
    restored.setObject("y", new Counted(9), 1);
    restored.setString8("z", "text");

    FMessage* copy = restored.clone();
    EXPECT_TRUE(copy->isMessage("Unload"));
    // "x" was in the original, as asserted before the clone, so its absence comes from the flag.
    EXPECT_FALSE(copy->hasAttribute("x"));
    ASSERT_NE(copy->getObject("y"), nullptr);
    EXPECT_NE(copy->getObject("y"), restored.getObject("y")); // an adopted object is cloned
    // The tag shows that the cloned object carries the contents of the first and is not merely a
    // new one of the same class.
    EXPECT_EQ(static_cast<Counted*>(copy->getObject("y"))->tag, 9);
    EXPECT_STREQ(copy->getString8("z"), "text");
    // The clone belongs to the caller, who has to release it.
    copy->release();
}

} // namespace
} // namespace Quelmarsh
