#pragma once

// A raw requester, server configurations and a small service type for the tests of the
// data-object server and the service peer context.

#include "ipc/dataobjects/iremoteservice.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/servicepeercontext.h"
#include "ipc/dataobjects/tests/client_testsupport.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Quelmarsh::DTOIPC::Testing
{

// The asking side at the byte level: a request endpoint (or a dedicated one) in a group of
// its own that sends typed values and keeps every answer, in arrival order, as bytes.
class Requester
{
public:
    explicit Requester(const std::string& address, int32 type = IPC::kRequest)
        : group(NanoMsg::messageSystem())
    {
        endpoint = group.addEndpoint(IPC::Testing::endpointConfig(type, 0, address));
        endpoint->setReceiver(&receiver);
    }

    void send(const Core::AnyObject& value) { sendBytes(encode(value).bytes); }
    void sendBytes(const Bytes& bytes)
    {
        IBStream* stream = endpoint->beginMessage(0);
        stream->write(bytes.data(), int32(bytes.size()));
        endpoint->send(stream);
    }

    // The answer at the position (from 1), waiting for it; empty when none came in time.
    Bytes answer(std::size_t position)
    {
        if (!IPC::Testing::receiveUntil(*NanoMsg::messageSystem(), group.groupId(), receiver, position))
            return {};
        const std::string bytes = receiver.received()[position - 1];
        return Bytes(bytes.begin(), bytes.end());
    }
    Core::AnyObject decoded(std::size_t position) { return decode(answer(position)).value; }
    // Sends the value and answers the decoded answer; for request endpoints.
    Core::AnyObject ask(const Core::AnyObject& value)
    {
        send(value);
        return decoded(receiver.count() + 1);
    }
    // Runs one receive pass and answers how many answers came so far.
    std::size_t countAfter(int32 milliseconds)
    {
        group.receive(milliseconds);
        return receiver.count();
    }

private:
    IPC::MessageEndpointGroup group;
    IPC::IMessageEndpoint* endpoint = nullptr;
    IPC::Testing::RecordingReceiver receiver;
};

// A server configuration for the address, with its own group and receive loop.
inline ConnectionConfig serverConfig(const std::string& address, bool dedicated = false,
                                     bool receiveLoop = true)
{
    ConnectionConfig config;
    config.address = address;
    config.groupId = NanoMsg::messageSystem()->newGroupId();
    config.pollTimeout = 50;
    config.startReceiveLoop = receiveLoop;
    config.dedicated = dedicated;
    return config;
}

inline Core::AnyObject ping(const char* response)
{
    return typed("DTOIPC::Ping", Ping{Core::String(response)});
}

inline Core::AnyObject bindRemote(uint64 id, bool drop)
{
    return makeBindRemote({id, drop});
}

// "id/drop" of a BindRemote answer, or what the answer is.
inline std::string describeBind(const Core::AnyObject& value)
{
    if (!value.type() || value.type()->fullName() != "DTOIPC::BindRemote") return describe(value);
    const BindRemote& bind = as<BindRemote>(value);
    return std::to_string(bind.id) + (bind.drop ? "/drop" : "/kept");
}

inline Core::AnyObject remoteCall(uint64 objectId, const char* argument)
{
    RemoteCall call;
    call.objectId = objectId;
    call.method = 0;
    call.argCount = 1;
    call.args[0] = str(argument);
    return typed("DTOIPC::Remote::Call", std::move(call));
}

// The text of a remote response, "(value)" appended when it carries one.
inline std::string describeResponse(const Core::AnyObject& value)
{
    if (!value.type() || value.type()->fullName() != "DTOIPC::Remote::Response") return describe(value);
    const RemoteResponse& response = as<RemoteResponse>(value);
    return response.text + (response.value.isEmpty() ? "" : " (value)");
}

// A service type for bindRemoteBroker: every call is answered by a remote response whose
// text is the object's id, a colon and the call's first argument. Counts the objects made
// and destroyed and keeps the text of the latest call, process-wide.
class TestService final : public IRemoteService
{
public:
    explicit TestService(uint64 id)
        : serviceId(id), reply([id](Core::AnyObject& request, Core::AnyObject& answer)
                               { return answerCall(id, request, answer); })
    {
        ++made();
    }
    ~TestService() override { ++destroyed(); }

    uint64 id() const override { return serviceId; }
    const Core::AnyObject& interfaceValue() const override { return noInterface; }
    Handler& replier() override { return reply; }

    static std::atomic<int>& made()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::string lastCall()
    {
        std::lock_guard guard(callMutex());
        return lastCallText();
    }

private:
    static Result answerCall(uint64 id, Core::AnyObject& request, Core::AnyObject& answer)
    {
        const RemoteCall& call = as<RemoteCall>(request);
        const std::string argument = call.argCount > 0 ? describe(call.args[0]) : "";
        {
            std::lock_guard guard(callMutex());
            lastCallText() = argument;
        }
        answer = makeRemoteResponse({Core::String(std::to_string(id) + ":" + argument), {}});
        return Result::kHandled;
    }
    static std::mutex& callMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::string& lastCallText()
    {
        static std::string text;
        return text;
    }

    uint64 serviceId;
    Handler reply;
    Core::AnyObject noInterface;
};

// A service host that offers TestService under broker id 1.
class TestHost final : public ServicePeerContext
{
public:
    static constexpr uint64 kBroker = 1;
    void bindBrokers() override { bindRemoteBroker<TestService>(kBroker); }
};

} // namespace Quelmarsh::DTOIPC::Testing
