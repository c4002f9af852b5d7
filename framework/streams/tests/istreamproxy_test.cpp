/*
 * Drives a forwarding stream and its owner-counting variant over in-memory streams, and checks
 * results, bytes and reference counts on both sides. Calls go in through the proxy, and their
 * effects are read from the wrapped object's own fields. The counts carry the ownership rules: a
 * proxy or clone holds one reference to the wrapped stream while it lives, and the plug-in variant
 * also holds its owner and one unit of the owner's open-stream count.
 */
#include "base/iptr.h"
#include "framework/streams/fpluginstreamproxy.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

// Fails every call without answering a count or a position.
class SilentFailingStream : public IBStream
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Constant counts and no delete let the test keep this object on the stack while a proxy takes
    // and gives back a reference.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void*, int32, int32*) override { return kResultFalse; }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64, int32, int64*) override { return kResultFalse; }
    tresult tell(int64*) override { return kResultFalse; }
};

TEST(IStreamProxy, PassesReadsWritesAndSeeksToTheWrappedStream)
{
    auto inner = owned(new ByteVectorStream({'a', 'b', 'c', 'd'}));
    auto proxy = owned(new IStreamProxy(inner));
    EXPECT_EQ(inner->getRefCount(), 2);

    char8 buffer[8] = {};
    EXPECT_EQ(proxy->readRaw(buffer, 2), 2);
    EXPECT_EQ(proxy->seek(1, 9), 1); // unknown modes seek from the start
    EXPECT_EQ(proxy->tell(), 1);
    // One before the end of four bytes is 3, so the write below replaces 'd' with 'x' and grows
    // the vector by 'y'.
    EXPECT_EQ(proxy->seek(-1, IBStream::kSeekEnd), 3);
    EXPECT_EQ(proxy->writeRaw("xy", 2), 2);
    EXPECT_EQ(inner->bytes, (std::vector<uint8>{'a', 'b', 'c', 'x', 'y'}));
    // At the end an FStream answers false without a count, which reads as -1.
    EXPECT_EQ(proxy->readRaw(buffer, 8), -1);
    EXPECT_TRUE(proxy->rewind());
    EXPECT_EQ(inner->position, 0);

    proxy = nullptr;
    EXPECT_EQ(inner->getRefCount(), 1);
}

TEST(IStreamProxy, AWrappedFailureWithoutACountShowsAsMinusOne)
{
    SilentFailingStream failing;
    auto proxy = owned(new IStreamProxy(&failing));
    char8 buffer[4];
    // The out parameters stay unwritten here, so a proxy that trusted them would return whatever
    // they held before the call.
    EXPECT_EQ(proxy->readRaw(buffer, 4), -1);
    EXPECT_EQ(proxy->writeRaw(buffer, 4), -1);
    EXPECT_EQ(proxy->seek(0, IBStream::kSeekSet), -1);
    EXPECT_EQ(proxy->tell(), -1);
    EXPECT_FALSE(proxy->rewind());
}

TEST(IStreamProxy, AsksTheWrappedStreamForInterfacesItLacks)
{
    auto inner = owned(new ByteVectorStream({1, 2, 3}));
    auto proxy = owned(new IStreamProxy(inner));
    void* object = nullptr;

    EXPECT_EQ(proxy->queryInterface(ISizeableStream::iid, &object), kNoInterface);
    // The same proxy is asked again after the inner stream changes its answer, so an earlier
    // refusal must not be remembered.
    inner->sizeable = true;
    ASSERT_EQ(proxy->queryInterface(ISizeableStream::iid, &object), kResultOk);
    auto* sizeable = static_cast<ISizeableStream*>(object);
    int64 size = 0;
    EXPECT_EQ(sizeable->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 3);
    sizeable->release();

    ASSERT_EQ(proxy->queryInterface(IBStream::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IBStream*>(proxy.get())); // its own face, not the inner one
    // Balances the reference the query added to the proxy itself; without it the proxy would
    // outlive its IPtr and keep the inner stream.
    proxy->release();
}

TEST(IStreamProxy, CloneWrapsTheSameStreamWithItsOwnReference)
{
    auto inner = owned(new ByteVectorStream({1, 2}));
    auto proxy = owned(new IStreamProxy(inner));
    proxy->setByteOrder(FStreamer::kBigEndian);
    auto copy = owned(proxy->clone());
    EXPECT_EQ(copy->getStream(), inner.get());
    EXPECT_EQ(copy->getByteOrder(), FStreamer::kBigEndian);
    // One reference each for the test, the proxy and the copy; a copy that wrapped the proxy
    // instead would leave this at 2.
    EXPECT_EQ(inner->getRefCount(), 3);
    EXPECT_STREQ(copy->isA(), "IStreamProxy");
    EXPECT_TRUE(copy->isTypeOf("FStream"));
}

// Stands in for the plug-in file system: a counted object with an open-stream count.
class OwnerStandIn : public FObject, public IPluginStreamOwner
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        return FObject::queryInterface(interfaceId, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
    std::atomic<int32>& openStreamCount() override { return openStreams; }

    std::atomic<int32> openStreams{0};
};

TEST(FPluginStreamProxy, EveryProxyCountsItselfIntoItsOwnerWhileItLives)
{
    auto owner = owned(new OwnerStandIn);
    auto inner = owned(new ByteVectorStream({1}));
    auto proxy = owned(new FPluginStreamProxy(inner, owner));
    EXPECT_EQ(owner->openStreams.load(), 1);
    EXPECT_EQ(owner->getRefCount(), 2);

    auto copy = owned(proxy->clone());
    EXPECT_EQ(owner->openStreams.load(), 2);
    EXPECT_EQ(owner->getRefCount(), 3);
    EXPECT_EQ(inner->getRefCount(), 3);
    EXPECT_STREQ(copy->isA(), "FPluginStreamProxy");
    EXPECT_TRUE(copy->isTypeOf("IStreamProxy"));

    // The copy holds its own unit and references, so the open-stream count goes 2, 1, 0 as the two
    // proxies end in turn.
    proxy = nullptr;
    EXPECT_EQ(owner->openStreams.load(), 1);
    copy = nullptr;
    EXPECT_EQ(owner->openStreams.load(), 0);
    EXPECT_EQ(owner->getRefCount(), 1);
    EXPECT_EQ(inner->getRefCount(), 1);
}

} // namespace
} // namespace Quelmarsh
