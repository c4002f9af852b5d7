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

Bulk bulkOfPings(std::initializer_list<const char*> pings)
{
    Bulk bulk;
    for (const char* response : pings)
        bulk.items.push_back(ping(response));
    return bulk;
}

std::vector<Core::String> pingsIn(const ItemMessage& message)
{
    std::vector<Core::String> responses;
    for (const Core::AnyObject& item : message.items)
        responses.push_back(item.type() == typeNamed("DTOIPC::Ping") ? as<Ping>(item).response : "<other>");
    return responses;
}

const Bytes kBulkHeader = codedHeader("DTOIPC::Bulk");

TEST(BulkMessages, AnEmptyBulkIsItsNameIdContinuationAndCount)
{
    Bulk bulk;
    bulk.name = "lib";
    bulk.objectId = 9;
    bulk.continuation = 1;
    const Written written = encode(makeBulk(bulk));
    ASSERT_TRUE(written.ok);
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

    const Decoded onlyCount = decode(kBulkHeader + Bytes{0} + le<uint64>(0) + Bytes{0} + le<uint32>(3));
    ASSERT_NE(nullptr, onlyCount.value.value());
    ASSERT_EQ(3u, as<Bulk>(onlyCount.value).items.size());
    for (const Core::AnyObject& item : as<Bulk>(onlyCount.value).items)
        EXPECT_TRUE(item.isEmpty());
}

TEST(BulkMessages, TheCountMayExceedTheBytesLeftOnlyByTheAllowance)
{
    const Bytes body = Bytes{0} + le<uint64>(0) + Bytes{0};
    EXPECT_NE(nullptr, decode(kBulkHeader + body + le<uint32>(BulkIO::kEmptyItemAllowance)).value.value());
    EXPECT_EQ(nullptr,
              decode(kBulkHeader + body + le<uint32>(BulkIO::kEmptyItemAllowance + 1)).value.value());
}

// Reading into a structure that already holds items leaves exactly the counted ones.
TEST(BulkMessages, ReadingReplacesEveryItem)
{
    const Written two = encode(makeBulk(bulkOfPings({"one", "two"})));
    const Bytes body(two.bytes.begin() + Bytes::difference_type(kBulkHeader.size()), two.bytes.end());
    IBStream* stream = Core::createReadOnlyStream(body.data(), body.size());
    Core::BinaryCoder coder{stream, 0, 0};
    Bulk target = bulkOfPings({"1", "2", "3", "4", "5"});
    EXPECT_TRUE(BulkIO::read(target, coder));
    stream->release();
    EXPECT_EQ((std::vector<Core::String>{"one", "two"}), pingsIn(target));
}

TEST(BulkMessages, AChainResponseThatEndsAfterItsHeaderHoldsNoValue)
{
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
    emptySlot.argCount = 2;
    emptySlot.args[0] = typed("bool", true);
    Bulk longName;
    longName.name.assign(256, 'n');
    Bulk refusedItem;
    refusedItem.items.push_back(typed("DTOIPC::Remote::Call", std::move(tooMany)));

    EXPECT_FALSE(encode(typed("DTOIPC::Remote::Call", std::move(emptySlot))).ok);
    EXPECT_FALSE(encode(makeBulk(std::move(longName))).ok);
    EXPECT_FALSE(encode(makeBulk(std::move(refusedItem))).ok);

    tooMany = RemoteCall();
    tooMany.argCount = 4;
    auto memory = Core::createMemoryStream(4);
    Core::BinaryCoder coder{memory->stream(), 0, 0};
    EXPECT_FALSE(RemoteCallIO::writeCall(tooMany, coder));
    EXPECT_EQ(0u, memory->size());
}

} // namespace
} // namespace Quelmarsh::DTOIPC
