/*
 * Checks the binary form of bulks, chains, chain responses and remote calls, by exact bytes and by
 * round trip. A test builds a message, passes it through encode and decode, and compares the bytes
 * or the items that come back. Expected bytes are put together from codedHeader, a one-byte name
 * length, the name and little-endian integers from le. Other tests cover the limits: empty items,
 * counts larger than the message, names over 255 bytes, and refused messages, which must leave the
 * stream unchanged.
 */
#include "core/memorystream.h"
#include "ipc/dataobjects/bulkio.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/remotecallio.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;

Core::AnyObject ping(const char* response)
{
    return typed("DTOIPC::Ping", Ping{response});
}

// Name, id and continuation keep their defaults, which are written as one zero byte, eight zero
// bytes and one more zero byte.
Bulk bulkOfPings(std::initializer_list<const char*> pings)
{
    Bulk bulk;
    for (const char* response : pings)
        bulk.items.push_back(ping(response));
    return bulk;
}

// Takes the common base, so it serves bulks and chains alike. The type is compared before the
// unchecked cast in `as`; an item of another type becomes "<other>" and shows up as a plain
// mismatch.
std::vector<Core::String> pingsIn(const ItemMessage& message)
{
    std::vector<Core::String> responses;
    for (const Core::AnyObject& item : message.items)
        responses.push_back(item.type() == typeNamed("DTOIPC::Ping") ? as<Ping>(item).response : "<other>");
    return responses;
}

// 0x01, the length 12 and the twelve characters of the name: 14 bytes that come before the body of
// a bulk.
const Bytes kBulkHeader = codedHeader("DTOIPC::Bulk");

TEST(BulkMessages, AnEmptyBulkIsItsNameIdContinuationAndCount)
{
    Bulk bulk;
    bulk.name = "lib";
    bulk.objectId = 9;
    bulk.continuation = 1;
    const Written written = encode(makeBulk(bulk));
    ASSERT_TRUE(written.ok);
    // After the 14 header bytes come 1 + 3 for the name, 8 for the id, 1 for the continuation and
    // 4 for the count: 31 bytes in all.
    EXPECT_EQ(kBulkHeader + Bytes{3} + "lib" + le<uint64>(9) + Bytes{1} + le<uint32>(0), written.bytes);

    const Decoded decoded = decode(written.bytes);
    ASSERT_EQ(typeNamed("DTOIPC::Bulk"), decoded.value.type());
    const Bulk& read = as<Bulk>(decoded.value);
    EXPECT_EQ("lib", read.name);
    EXPECT_EQ(9u, read.objectId);
    EXPECT_EQ(1, read.continuation);
    EXPECT_TRUE(read.items.empty());
}

TEST(BulkMessages, ItemsRoundTripInOrder)
{
    const Written written = encode(makeBulk(bulkOfPings({"a", "bb", "ccc"})));
    ASSERT_TRUE(written.ok);
    const Decoded decoded = decode(written.bytes);
    ASSERT_NE(nullptr, decoded.value.value());
    // With nothing left over, the reader has stopped exactly behind the last item.
    EXPECT_EQ(0, decoded.bytesLeft);
    EXPECT_EQ((std::vector<Core::String>{"a", "bb", "ccc"}), pingsIn(as<Bulk>(decoded.value)));
}

TEST(BulkMessages, AChainResponseCarriesABulk)
{
    const Written written = encode(makeChainResponse({makeBulk(bulkOfPings({"x", "y"}))}));
    ASSERT_TRUE(written.ok);
    const Decoded decoded = decode(written.bytes);
    ASSERT_EQ(typeNamed("DTOIPC::ChainResponse"), decoded.value.type());
    const Core::AnyObject& inner = as<ChainResponse>(decoded.value).value;
    ASSERT_EQ(typeNamed("DTOIPC::Bulk"), inner.type());
    EXPECT_EQ((std::vector<Core::String>{"x", "y"}), pingsIn(as<Bulk>(inner)));
}

TEST(BulkMessages, AChainTravelsLikeABulk)
{
    Chain chain;
    chain.name = "c";
    chain.items.push_back(ping("p"));
    const Written written = encode(typed("DTOIPC::Chain", std::move(chain)));
    ASSERT_TRUE(written.ok);
    // The layout behind the type name is that of a bulk. The item stands in the same form that
    // encode gives it on its own, with no length in front.
    EXPECT_EQ(codedHeader("DTOIPC::Chain") + Bytes{1} + "c" + le<uint64>(0) + Bytes{0} + le<uint32>(1) +
                  encode(ping("p")).bytes,
              written.bytes);
    const Decoded decoded = decode(written.bytes);
    ASSERT_EQ(typeNamed("DTOIPC::Chain"), decoded.value.type());
    EXPECT_EQ((std::vector<Core::String>{"p"}), pingsIn(as<Chain>(decoded.value)));
}

// Empty items write no bytes; those at the end come back as empty items.
TEST(BulkMessages, TrailingEmptyItemsArriveEmpty)
{
    Bulk bulk = bulkOfPings({"a"});
    // The two added items are empty. The count of 3 still includes them, so the reader finds bytes
    // for "a" only and has to supply the other two itself.
    bulk.items.resize(3);
    const Written written = encode(makeBulk(std::move(bulk)));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(kBulkHeader + Bytes{0} + le<uint64>(0) + Bytes{0} + le<uint32>(3) + encode(ping("a")).bytes,
              written.bytes);

    const Decoded decoded = decode(written.bytes);
    ASSERT_NE(nullptr, decoded.value.value());
    const Bulk& read = as<Bulk>(decoded.value);
    ASSERT_EQ(3u, read.items.size());
    EXPECT_EQ("a", as<Ping>(read.items[0]).response);
    EXPECT_TRUE(read.items[1].isEmpty());
    EXPECT_TRUE(read.items[2].isEmpty());

    // A message may also end right after the count: with no item bytes at all, the three counted
    // items are all empty.
    const Decoded onlyCount = decode(kBulkHeader + Bytes{0} + le<uint64>(0) + Bytes{0} + le<uint32>(3));
    ASSERT_NE(nullptr, onlyCount.value.value());
    ASSERT_EQ(3u, as<Bulk>(onlyCount.value).items.size());
    for (const Core::AnyObject& item : as<Bulk>(onlyCount.value).items)
        EXPECT_TRUE(item.isEmpty());
}

TEST(BulkMessages, TheCountMayExceedTheBytesLeftOnlyByTheAllowance)
{
    // No item bytes follow the count in this test, so the bytes left are 0 and the largest
    // accepted count is the allowance itself. One more makes the whole bulk read as nothing.
    const Bytes body = Bytes{0} + le<uint64>(0) + Bytes{0};
    EXPECT_NE(nullptr, decode(kBulkHeader + body + le<uint32>(BulkIO::kEmptyItemAllowance)).value.value());
    EXPECT_EQ(nullptr,
              decode(kBulkHeader + body + le<uint32>(BulkIO::kEmptyItemAllowance + 1)).value.value());
}

// Reading into a structure that already holds items leaves exactly the counted ones.
TEST(BulkMessages, ReadingReplacesEveryItem)
{
    const Written two = encode(makeBulk(bulkOfPings({"one", "two"})));
    // BulkIO::read starts at the name, so the type header, which DataIO handles, has to be cut off
    // first.
    const Bytes body(two.bytes.begin() + Bytes::difference_type(kBulkHeader.size()), two.bytes.end());
    IBStream* stream = Core::createReadOnlyStream(body.data(), body.size());
    Core::BinaryCoder coder{stream, 0, 0};
    // Five old items against two in the message: a reader that appended would leave seven, and one
    // that only overwrote would leave "3", "4" and "5" behind.
    Bulk target = bulkOfPings({"1", "2", "3", "4", "5"});
    EXPECT_TRUE(BulkIO::read(target, coder));
    stream->release();
    EXPECT_EQ((std::vector<Core::String>{"one", "two"}), pingsIn(target));
}

TEST(BulkMessages, AChainResponseThatEndsAfterItsHeaderHoldsNoValue)
{
    // The message ends where the inner value would begin. The response object is still created;
    // only its value stays empty.
    const Decoded decoded = decode(codedHeader("DTOIPC::ChainResponse"));
    ASSERT_EQ(typeNamed("DTOIPC::ChainResponse"), decoded.value.type());
    ASSERT_NE(nullptr, decoded.value.value());
    EXPECT_TRUE(as<ChainResponse>(decoded.value).value.isEmpty());
}

TEST(RemoteCalls, ArgumentsRoundTripInTheirSlots)
{
    RemoteCall call;
    call.objectId = 1002;
    call.method = 3;
    call.argCount = 3;
    // Three different types, so that a swapped or shifted slot fails on its type or content.
    // argCount is set to match, because the writer goes by it.
    call.args = {text("Core::String", "first"), typed("bool", true), makeBindRemote({5, false})};
    const Written written = encode(typed("DTOIPC::Remote::Call", std::move(call)));
    ASSERT_TRUE(written.ok);

    const Decoded decoded = decode(written.bytes);
    ASSERT_EQ(typeNamed("DTOIPC::Remote::Call"), decoded.value.type());
    EXPECT_EQ(0, decoded.bytesLeft);
    const RemoteCall& read = as<RemoteCall>(decoded.value);
    EXPECT_EQ(1002u, read.objectId);
    EXPECT_EQ(3, read.method);
    ASSERT_EQ(3, read.argCount);
    EXPECT_EQ("first", as<Core::String>(read.args[0]));
    EXPECT_TRUE(as<bool>(read.args[1]));
    EXPECT_EQ(5u, as<BindRemote>(read.args[2]).id);
}

// What cannot be written faithfully is refused.
TEST(RemoteCalls, WritersRefuseWhatTheyCannotCarry)
{
    RemoteCall tooMany;
    tooMany.argCount = 4;
    RemoteCall emptySlot;
    // Two arguments are announced but only slot 0 is filled. Unlike an empty item in a bulk, an
    // empty argument makes the writer refuse the call.
    emptySlot.argCount = 2;
    emptySlot.args[0] = typed("bool", true);
    Bulk longName;
    // 256 is the first length that the single length byte cannot hold.
    longName.name.assign(256, 'n');
    Bulk refusedItem;
    refusedItem.items.push_back(typed("DTOIPC::Remote::Call", std::move(tooMany)));

    EXPECT_FALSE(encode(typed("DTOIPC::Remote::Call", std::move(emptySlot))).ok);
    EXPECT_FALSE(encode(makeBulk(std::move(longName))).ok);
    // The bulk itself is well formed; the refusal of its one item has to reach the outermost
    // write.
    EXPECT_FALSE(encode(makeBulk(std::move(refusedItem))).ok);

    // The call was moved into refusedItem above, so it is given a known state again before it is
    // reused.
    tooMany = RemoteCall();
    tooMany.argCount = 4;
    auto memory = Core::createMemoryStream(4);
    Core::BinaryCoder coder{memory->stream(), 0, 0};
    // This goes past DataIO, which would write the type header, so the empty stream shows that
    // writeCall itself leaves no bytes behind.
    EXPECT_FALSE(RemoteCallIO::writeCall(tooMany, coder));
    EXPECT_EQ(0u, memory->size());
}

// A refused message, at any depth, leaves the stream as it was: a peer that is sent the
// stream gets no cut-off message. The stream here holds "abc" with its position at 1.
TEST(RefusedMessages, LeaveTheStreamAsItWas)
{
    const std::string tooLong(300, 'n');
    // The builders are lambdas because several cases need a message of their own: each finished
    // value takes over the structure it was built from.
    auto longBulk = [&]
    {
        Bulk bulk = bulkOfPings({"a"});
        bulk.name = tooLong;
        return makeBulk(std::move(bulk));
    };
    auto longChain = [&]
    {
        Chain chain;
        chain.name = tooLong;
        chain.items.push_back(ping("a"));
        return typed("DTOIPC::Chain", std::move(chain));
    };
    // A valid item stands before the refused one, so a writer that goes item by item already has
    // output to take back when the refusal comes.
    auto holding = [](Core::AnyObject item)
    {
        Bulk bulk = bulkOfPings({"first"});
        bulk.items.push_back(std::move(item));
        return makeBulk(std::move(bulk));
    };
    RemoteCall emptySlot;
    emptySlot.argCount = 2;
    emptySlot.args[0] = typed("bool", true);
    RemoteResponse answer;
    answer.value = longChain();

    const std::pair<const char*, Core::AnyObject> cases[] = {
        {"bulk name", longBulk()},
        {"chain name", longChain()},
        {"chain inside a bulk", holding(longChain())},
        {"call with an empty argument", typed("DTOIPC::Remote::Call", std::move(emptySlot))},
        {"response holding a refused chain", typed("DTOIPC::Remote::Response", std::move(answer))},
        {"chain answer holding a refused bulk", makeChainResponse(ChainResponse{longBulk()})},
    };
    for (const auto& [what, value] : cases)
    {
        auto memory = Core::createMemoryStream(4);
        IBStream* stream = memory->stream();
        ASSERT_EQ(kResultOk, stream->write("abc", 3));
        // From position 1 a write runs over "b" and "c" before it grows the stream. Cutting the
        // stream back to 3 bytes would therefore not be enough; the old bytes and the position
        // must be restored too.
        ASSERT_EQ(kResultOk, stream->seek(1, IBStream::kSeekSet));
        Core::BinaryCoder coder{stream, 0, 0};

        EXPECT_FALSE(DataIO().write(value, coder)) << what;
        int64 position = -1;
        stream->tell(&position);
        EXPECT_EQ(1, position) << what;
        EXPECT_EQ(3u, memory->size()) << what;
        // The literal is split after \x02 because a, b and c are hex digits and would otherwise be
        // read as part of the escape.
        EXPECT_EQ("\x02" "abc\x03", memory->toText()) << what;
    }
}

TEST(BulkMessages, NamesOf255BytesAreWrittenWhole)
{
    const std::string longest(255, 'n');
    Bulk bulk;
    bulk.name = longest;
    Chain chain;
    chain.name = longest;
    const std::pair<const char*, Core::AnyObject> messages[] = {
        {"DTOIPC::Bulk", makeBulk(std::move(bulk))},
        {"DTOIPC::Chain", typed("DTOIPC::Chain", std::move(chain))},
    };
    for (const auto& [typeName, value] : messages)
    {
        const Written written = encode(value);
        ASSERT_TRUE(written.ok) << typeName;
        // 0xFF is the length 255, the largest that fits in one byte. c_str() is needed for the
        // operator that appends characters up to the terminating zero.
        EXPECT_EQ(codedHeader(typeName) + Bytes{0xFF} + longest.c_str() + le<uint64>(0) + Bytes{0} +
                      le<uint32>(0),
                  written.bytes)
            << typeName;
        const Decoded decoded = decode(written.bytes);
        ASSERT_EQ(typeNamed(typeName), decoded.value.type()) << typeName;
        // The recorded type decides which cast is used, since `as` does not check it. The
        // reference to the common base then lets one check serve both messages.
        const ItemMessage& read = decoded.value.type() == typeNamed("DTOIPC::Bulk")
                                      ? static_cast<const ItemMessage&>(as<Bulk>(decoded.value))
                                      : as<Chain>(decoded.value);
        EXPECT_EQ(longest, read.name) << typeName;
    }
}

} // namespace
} // namespace Quelmarsh::DTOIPC
