/*
 * Lets a test play the far side of an RPC connection by hand. RecordingEndpoint keeps the messages
 * a sender writes, fields builds an answer in the wire format, and deliver passes it to the
 * receiver as if it had arrived. The recorders and Signal guard what they collect with a mutex, so
 * the test thread can read it while queue threads add to it.
 */
#pragma once

#include "base/iptr.h"
#include "client/dispatch/globaldispatcher.h"
#include "client/rpc/request.h"
#include "client/rpc/senderhandler.h"
#include "client/rpc/wireformat.h"
#include "core/string.h"
#include "ipc/reflection/reflectedtype.h"
#include "ipc/reflection/reflector.h"
#include "ipc/transport/endpointconfig.h"
#include "ipc/transport/imessageendpoint.h"
#include "ipc/transport/messagebuffer.h"
#include "registry/records/describer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace Quelmarsh::RPC::Testing
{

// The waits here return as soon as their condition holds, so only a failing test takes this long.
constexpr auto kDeadline = std::chrono::seconds(30);

// The interface the tests call: "ping" answers an int32, "note" nothing.
class ITestCalls
{
public:
    virtual ~ITestCalls() = default;
    virtual int32 ping(const Core::String& text) = 0;
    virtual void note(const Core::String& text) = 0;

    static RTK::TypeId registerType()
    {
        // The builtin types come first, as the methods declared below use them for arguments and
        // results.
        RTK::TypeRepository::registerBuiltinTypes();
        return RTK::registerReflectedClass<ITestCalls, ServiceRegistry::SelfDescriber<ITestCalls>>();
    }
    static void describe(RTK::ReflectedType& type)
    {
        type.setName("TestCalls");
        RTK::declareMethod(type, "ping", &ITestCalls::ping);
        RTK::declareMethod(type, "note", &ITestCalls::note);
    }
    // Goes through registerType on each call, so a test can ask for the type without any set-up.
    static const RTK::IReflectedType& type() { return *RTK::TypeRepository::reflectedType(registerType()); }
};

// Messages made of fields, one per text.
inline Core::String fields(std::initializer_list<Core::StringView> texts)
{
    Core::String message;
    // An empty text still makes a field: an id, a result and "" give three fields, the last being
    // an empty publish text.
    for (Core::StringView text : texts)
        Wire::appendField(message, text);
    return message;
}

// The bytes as they would arrive: a stream positioned at 0.
inline void deliver(IPC::IMessageReceiver& receiver, Core::StringView bytes)
{
    auto stream = owned(new NanoMsg::MessageStream());
    int32 written = 0;
    stream->write(bytes.data(), int32(bytes.size()), &written);
    // Writing leaves the stream at its end; without this the receiver would find nothing to read.
    stream->seek(0, IBStream::kSeekSet);
    // The stream is released when this function returns, so the receiver must take what it needs
    // during the call.
    receiver.onMessage(stream.get());
}

// A message endpoint that keeps what is sent and delivers nothing by itself.
class RecordingEndpoint final : public IPC::IMessageEndpoint
{
public:
    IBStream* beginMessage(uint32) override
    {
        // Holds one message at a time: a new begin replaces the stream before it. The lock does
        // not cover this member, so begin and send belong on one thread.
        outgoing = owned(new NanoMsg::MessageStream());
        return outgoing.get();
    }
    bool send(IBStream*) override
    {
        int64 size = 0;
        // Seeking to the end reports the length, which sizes the string before the bytes are read
        // from the start.
        outgoing->seek(0, IBStream::kSeekEnd, &size);
        outgoing->seek(0, IBStream::kSeekSet);
        Core::String bytes(std::size_t(size), '\0');
        int32 read = 0;
        outgoing->read(bytes.data(), int32(size), &read);
        std::lock_guard lock(mutex);
        messages.push_back(std::move(bytes));
        changed.notify_all();
        return true;
    }
    void setReceiver(IPC::IMessageReceiver* newReceiver) override { receiver = newReceiver; }
    int32 type() override { return IPC::kPair; }
    bool receive(bool) override { return false; }
    void close() override {}
    bool isClosed() override { return false; }
    int32 groupId() override { return 0; }
    bool isAttached() override { return true; }

    // The messages sent so far, once there are at least that many.
    std::vector<Core::String> waitForMessages(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // A missed deadline marks the test as failed but still returns the messages so far, so
        // check the size before indexing.
        EXPECT_TRUE(changed.wait_for(lock, kDeadline, [&] { return messages.size() >= count; }));
        return messages;
    }
    std::size_t messageCount()
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }

    // Borrowed, and null until a receiver is set.
    IPC::IMessageReceiver* receiver = nullptr;

private:
    IPtr<NanoMsg::MessageStream> outgoing;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Core::String> messages;
};

// Notes the ids of the requests it handles, in order.
class RecordingHandler final : public Core::ReferenceImpl<ISenderHandler>
{
public:
    bool handle(Request& request) override
    {
        std::lock_guard lock(mutex);
        // Only the id is kept, because the sender destroys the request once it is completed.
        ids.push_back(request.id);
        return true;
    }
    std::vector<uint32> handled()
    {
        std::lock_guard lock(mutex);
        return ids;
    }

private:
    std::mutex mutex;
    std::vector<uint32> ids;
};

// A process-wide dispatcher for the length of a test.
class WithDispatcher : public ::testing::Test
{
protected:
    // Made before the test body and destroyed after it, so contexts and endpoints should be locals
    // of the body and be gone by then.
    WithDispatcher() { Dispatcher::createDispatcher("rpc", 1, 0, true); }
    ~WithDispatcher() override { Dispatcher::destroyGlobalDispatcher(); }
};

// A flag that one thread raises and another waits for.
class Signal
{
public:
    void raise()
    {
        std::lock_guard lock(mutex);
        // The flag is not lowered again, so a wait that begins after the raise returns at once.
        raised = true;
        changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(mutex);
        // The condition is tested again on each wake-up, so a spurious one does not end the wait;
        // false means the deadline passed.
        return changed.wait_for(lock, kDeadline, [&] { return raised; });
    }
    bool isRaised()
    {
        std::lock_guard lock(mutex);
        return raised;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};

} // namespace Quelmarsh::RPC::Testing
