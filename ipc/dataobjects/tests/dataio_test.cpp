/*
 * Pins down the bytes DataIO writes for typed values and what it makes of the bytes it reads. A
 * leading byte of 1 marks a value written by its type's coder, after a length byte and the full
 * name; 0 marks the object form, with namespace and type name written separately. Golden cases
 * check both directions, and the remaining tests cover name length, nesting depth and malformed
 * input. Types and coders live in process-wide registries that all tests here share, so an
 * attached coder changes how a type is written from then on.
 */
#include "ipc/dataobjects/dataio.h"

#include "core/ioregistry.h"
#include "core/valueoperations.h"
#include "core/valueserializers.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;

Core::AnyObject remoteCall(uint64 objectId, uint8 method)
{
    RemoteCall call;
    call.objectId = objectId;
    call.method = method;
    return typed("DTOIPC::Remote::Call", std::move(call));
}

struct GoldenCase
{
    const char* what;
    // A function rather than a value, so that each case builds its value only when its turn comes,
    // inside the trace that names it.
    std::function<Core::AnyObject()> value;
    // Reverses the byte order of numbers: object id 1 starts with 0x01 when unswapped and ends
    // with it when swapped.
    bool swap;
    Bytes bytes;
};

// Each value writes exactly these bytes, and the bytes read back to a value that writes
// them again, using every byte of the message.
TEST(DataIO, WritesAndReadsTheTypedValueForm)
{
    const Bytes callHeader = codedHeader("DTOIPC::Remote::Call");
    const Bytes responseHeader = codedHeader("DTOIPC::Remote::Response");
    // Numbers go low byte first unless swapped: object id 1001 is 0x3E9, hence E9 03 and six zero
    // bytes. A text is a four-byte length and then its characters, so the 24 characters of the
    // error text start with 18 00 00 00.
    const GoldenCase cases[] = {
        {"remote call", [] { return remoteCall(1001, 5); }, false,
         callHeader + Bytes{0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0x05, 0x00}},
        {"swapped object id", [] { return remoteCall(1, 5); }, true,
         callHeader + Bytes{0, 0, 0, 0, 0, 0, 0, 0x01, 0x05, 0x00}},
        {"remote call with an argument",
         []
         {
             Core::AnyObject call = remoteCall(7, 0);
             // The count byte in the message comes from this field, so it has to agree with the
             // filled slots of args: 1 here, followed by one complete typed value.
             as<RemoteCall>(call).argCount = 1;
             as<RemoteCall>(call).args[0] = text("Core::String", "ab");
             return call;
         },
         false,
         callHeader + Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01} + codedHeader("Core::String") +
             Bytes{2, 0, 0, 0} + "ab"},
        {"empty response", [] { return makeRemoteResponse({}); }, false,
         responseHeader + Bytes{0, 0, 0, 0, 1}},
        {"error response",
         [] {
             return makeRemoteResponse({"ERROR: service not found", {}});
         },
         false, responseHeader + Bytes{0x18, 0, 0, 0} + "ERROR: service not found" + Bytes{1}},
        {"response with a value",
         [] {
             // The byte after the text is 0 when a value follows, in its full typed form, and 1
             // when there is none, as in the empty response.
             return makeRemoteResponse({"", typed("bool", true)});
         },
         false, responseHeader + Bytes{0, 0, 0, 0, 0} + codedHeader("bool") + Bytes{1}},
        {"swapped response text",
         [] {
             // Swapping turns the length 2 into 00 00 00 02 but leaves the characters and the type
             // name in order.
             return makeRemoteResponse({"ok", {}});
         },
         true, responseHeader + Bytes{0, 0, 0, 2} + "ok" + Bytes{1}},
        {"bool", [] { return typed("bool", true); }, false, Bytes{0x01, 0x04} + "bool" + Bytes{0x01}},
        {"empty chain response", [] { return makeChainResponse({}); }, false,
         codedHeader("DTOIPC::ChainResponse")},
        {"chain response", [] { return makeChainResponse({typed("bool", false)}); }, false,
         codedHeader("DTOIPC::ChainResponse") + codedHeader("bool") + Bytes{0}},
        {"bind remote",
         [] {
             return makeBindRemote({1001, true});
         },
         false,
         Bytes{0x00, 0x06} + "DTOIPC" + Bytes{0x0A, 0x0A} + "BindRemote" +
             Bytes{0x02, 0x30, 0xE9, 0x03, 0, 0, 0, 0, 0, 0, 0x31, 0x01, 0x21}},
        {"ping", [] { return typed("DTOIPC::Ping", Ping{"x"}); }, false,
         Bytes{0x00, 0x06} + "DTOIPC" + Bytes{0x0A, 0x04} + "Ping" + Bytes{0x01, 0x30, 1, 0, 0, 0} + "x" +
             Bytes{0x21}},
        {"default escape", [] { return typed("DTOIPC::Escape", Escape{}); }, false,
         Bytes{0x00, 0x06} + "DTOIPC" + Bytes{0x0A, 0x06} + "Escape" + Bytes{0x00, 0x21}},
    };
    for (const GoldenCase& golden : cases)
    {
        SCOPED_TRACE(golden.what);
        const Core::AnyObject value = golden.value();
        const Written written = encode(value, golden.swap);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(golden.bytes, written.bytes);

        // Decodes the golden bytes, not the ones just written, so a mistake made alike in writing
        // and reading cannot cancel itself out.
        const Decoded decoded = decode(golden.bytes, golden.swap);
        ASSERT_NE(nullptr, decoded.value.value());
        EXPECT_EQ(value.type(), decoded.value.type());
        EXPECT_EQ(0, decoded.bytesLeft);
        // Comparing the bytes written again checks the content without needing an equality for
        // every type.
        EXPECT_EQ(golden.bytes, encode(decoded.value, golden.swap).bytes);
    }
}

TEST(DataIO, ControlMessagesReadBackWithTheirFields)
{
    // A byte round trip cannot show which field a value landed in, so the fields are read directly
    // here.
    const Decoded bind = decode(encode(makeBindRemote({1001, true})).bytes);
    ASSERT_EQ(typeNamed("DTOIPC::BindRemote"), bind.value.type());
    EXPECT_EQ(1001u, as<BindRemote>(bind.value).id);
    EXPECT_TRUE(as<BindRemote>(bind.value).drop);

    const Decoded ping = decode(encode(typed("DTOIPC::Ping", Ping{"x"})).bytes);
    ASSERT_EQ(typeNamed("DTOIPC::Ping"), ping.value.type());
    EXPECT_EQ("x", as<Ping>(ping.value).response);
}

TEST(DataIO, AValueWithoutTypeOrDataWritesNothing)
{
    Core::AnyObject typeOnly = typed("bool", true);
    typeOnly.reset();
    const Core::AnyObject untyped;
    for (const Core::AnyObject* value : std::array<const Core::AnyObject*, 2>{&untyped, &typeOnly})
    {
        // A refusal shows in the result and leaves no bytes, so no header goes out without its
        // body.
        const Written written = encode(*value);
        EXPECT_FALSE(written.ok);
        EXPECT_TRUE(written.bytes.empty());
    }
}

// One type registered under several names. Its single bool lies at the start of the struct, which
// is what lets a plain bool coder read and write it.
struct LongNamed
{
    bool flag = false;
};

// Names that do not fit the length byte are refused, not cut.
TEST(DataIO, RefusesNamesLongerThan255Bytes)
{
    // The two refused names fail in different forms: the first has a namespace of 256 characters,
    // the second a full name of 6 + 250 = 256. The third, 6 + 249 = 255, is the longest that fits.
    const std::string longNamespace(256, 'n');
    const std::string objectName = longNamespace + "::Value";
    const std::string codedName = "Long::" + std::string(250, 'c');
    const std::string fitting = "Long::" + std::string(249, 'f'); // 255 bytes
    for (const std::string* name : {&objectName, &codedName, &fitting})
    {
        Core::TypeRegistration registration = Core::registrationOf<LongNamed>(*name);
        Core::TypeRegistry::instance().registerType(registration);
    }
    // Attaching a coder moves these two names to the coder form, where one length byte covers the
    // whole name. The first name gets none and stays in the object form.
    Core::IORegistry::setDataIO(codedName, new Core::RSerializer<bool, Core::Serializer::Data>());
    Core::IORegistry::setDataIO(fitting, new Core::RSerializer<bool, Core::Serializer::Data>());

    for (const std::string* name : {&objectName, &codedName})
    {
        const Written written = encode(typed(name->c_str(), LongNamed{true}));
        EXPECT_FALSE(written.ok);
        EXPECT_TRUE(written.bytes.empty());
    }

    const Written fits = encode(typed(fitting.c_str(), LongNamed{true}));
    EXPECT_TRUE(fits.ok);
    // 0xFF is the name length 255, and the last byte is the flag.
    EXPECT_EQ((Bytes{0x01, 0xFF} + fitting.c_str() + Bytes{0x01}), fits.bytes);
    const Decoded decoded = decode(fits.bytes);
    ASSERT_NE(nullptr, decoded.value.value());
    EXPECT_TRUE(as<LongNamed>(decoded.value).flag);
}

Core::AnyObject nestedBulks(int depth)
{
    // The innermost empty bulk is level one and the loop adds the rest, so a depth of 3 gives a
    // bulk in a bulk in a bulk.
    Core::AnyObject value = makeBulk({});
    for (int level = 1; level < depth; ++level)
    {
        Bulk outer;
        outer.items.push_back(std::move(value));
        value = makeBulk(std::move(outer));
    }
    return value;
}

TEST(DataIO, ReadsValuesNestedUpToTheDepthBound)
{
    const Written deepest = encode(nestedBulks(int(DataIO::kMaxDepth)));
    ASSERT_TRUE(deepest.ok);
    const Decoded decoded = decode(deepest.bytes);
    ASSERT_NE(nullptr, decoded.value.value());
    EXPECT_EQ(deepest.bytes, encode(decoded.value).bytes);

    const Written tooDeep = encode(nestedBulks(int(DataIO::kMaxDepth) + 1));
    // Writing accepts the extra level; the bound is applied when reading.
    ASSERT_TRUE(tooDeep.ok);
    EXPECT_TRUE(decode(tooDeep.bytes).value.isEmpty());
}

struct MalformedCase
{
    const char* what;
    Bytes bytes;
};

// Each message reads as an empty value, frees what was built (the leak checker
// watches) and enters no name into the type registry.
TEST(DataIO, MalformedMessagesReadAsAnEmptyValue)
{
    const Bytes call = codedHeader("DTOIPC::Remote::Call");
    const Bytes response = codedHeader("DTOIPC::Remote::Response");
    const Bytes boolTrue = codedHeader("bool") + Bytes{1};
    // The part of a bulk that precedes its item count, so that the cases can append a count of
    // their own.
    const Bytes emptyBulkBody = Bytes{0} + le<uint64>(0) + Bytes{0};
    // Several cases promise more than follows: a text length of 0x7FFFFFFF before three
    // characters, or a name length of 0x14, which is 20, before the 14 characters of
    // "DTOIPC::Remote". The one with four arguments is complete, yet its count alone must get it
    // refused.
    const MalformedCase cases[] = {
        {"four arguments", call + le<uint64>(1) + Bytes{0, 4} + boolTrue + boolTrue + boolTrue + boolTrue},
        {"bulk count beyond the message",
         codedHeader("DTOIPC::Bulk") + emptyBulkBody + le<uint32>(0xFFFFFFFF) + Bytes{1, 2, 3}},
        {"response text beyond the message", response + le<uint32>(0x7FFFFFFF) + "abc" + Bytes{1}},
        {"unknown name with a coder", codedHeader("Nope::Thing") + Bytes{1}},
        {"unknown object type",
         Bytes{0x00, 0x06} + "DTOIPC" + Bytes{0x0A, 0x05} + "Thing" + Bytes{0x00, 0x21}},
        {"object body under the coder flag of a type without coder",
         codedHeader("DTOIPC::Ping") + Bytes{0x0A, 0x04} + "Ping" + Bytes{0x00, 0x21}},
        {"has-coder byte other than 0 or 1", Bytes{0x02, 0x04} + "bool" + Bytes{1}},
        {"call cut inside its object id", call + Bytes{0xE9, 0x03, 0, 0, 0}},
        {"argument missing", call + le<uint64>(1) + Bytes{0, 2} + boolTrue},
        {"argument cut short",
         call + le<uint64>(1) + Bytes{0, 1} + codedHeader("Core::String") + le<uint32>(2)},
        {"response value flag without a value", response + le<uint32>(0) + Bytes{0}},
        {"response value flag other than 0 or 1", response + le<uint32>(0) + Bytes{2}},
        {"type name cut short", Bytes{0x01, 0x14} + "DTOIPC::Remote"},
        {"bulk item cut short",
         codedHeader("DTOIPC::Bulk") + emptyBulkBody + le<uint32>(1) + Bytes{0x01, 0x04}},
        {"nested too deep", encode(nestedBulks(100)).bytes},
    };
    for (const MalformedCase& malformed : cases)
    {
        SCOPED_TRACE(malformed.what);
        const Decoded decoded = decode(malformed.bytes);
        EXPECT_TRUE(decoded.value.isEmpty());
        EXPECT_EQ(nullptr, decoded.value.value());
    }
    // Looks for the names the messages carried: the one from the coder form, the one joined from
    // namespace and type name, and the bare type name.
    for (const char* name : {"Nope::Thing", "DTOIPC::Thing", "Thing"})
        EXPECT_EQ(nullptr, Core::TypeRegistry::instance().lookup(name)) << name;
}

// A peer that has attached the item coder of a type writes it in coder form before this
// process has: the value reads with the item form, and this process's form stays.
TEST(DataIO, ACodedValueOfATypeWithoutCoderReadsWithItsItemForm)
{
    const Core::TypeInfo* ping = typeNamed("DTOIPC::Ping");
    // The test means something only while no coder is attached to this type; with one, the
    // ordinary coder path would read the value.
    ASSERT_EQ(nullptr, ping->binaryIO.load());
    const Decoded decoded = decode(codedHeader("DTOIPC::Ping") + le<uint32>(1) + "x");
    ASSERT_EQ(ping, decoded.value.type());
    EXPECT_EQ("x", as<Ping>(decoded.value).response);
    EXPECT_EQ(0, decoded.bytesLeft);
    // Had reading attached a coder, this type would be written in coder form from then on, and the
    // golden ping bytes would match or not depending on the order of the tests.
    EXPECT_EQ(nullptr, ping->binaryIO.load());
}

TEST(DataIO, AnEmptyMessageReadsAsAnEmptyValue)
{
    // There is not even a first byte to choose the form by, and the result is the same empty value
    // as for malformed input.
    EXPECT_TRUE(decode({}).value.isEmpty());
}

} // namespace
} // namespace Quelmarsh::DTOIPC
