#pragma once

#include "client/rpc/tests/rpc_testsupport.h"
#include "client/rpc/wireformat.h"
#include "core/uniquefunction.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::RPC::Testing
{

// The far side of an RPC connection: a bound pair endpoint on the two addresses whose
// receive loop answers every request by the wire format, with the result text that
// the answer function gives for the method and the first argument's text.
class AnsweringPeer final : public IPC::IMessageReceiver
{
public:
    using Answer =
        Core::UniqueFunction<Core::String(const Core::String& method, const Core::String& argument)>;
    struct Received
    {
        Core::String method;
        Core::String argument;
    };

    AnsweringPeer(const std::string& address, const std::string& secondaryAddress, Answer answer,
                  bool keep = true)
        : group(NanoMsg::messageSystem()), answer(std::move(answer)), keep(keep)
    {
        IPC::EndpointConfig config;
        config.address = address;
        config.secondaryAddress = secondaryAddress;
        config.type = IPC::kPair;
        config.bind = 1;
        endpoint = group.addEndpoint(config);
        endpoint->setReceiver(this);
        IPC::LoopConfig loop;
        loop.name = "AnsweringPeer";
        group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, std::move(loop));
    }
    ~AnsweringPeer() override { group.stopLoops(); }

    void onMessage(IBStream* message) override
    {
        Wire::FieldReader reader(*message);
        Core::String id, kind, method, argument;
        reader.next(id);
        reader.next(kind);
        reader.next(method);
        reader.next(argument);
        if (keep)
        {
            std::lock_guard lock(mutex);
            received.push_back({method, argument});
        }
        IPC::Testing::sendText(*endpoint, fields({id, answer(method, argument), ""}));
    }
    bool flush() override { return false; }

    std::vector<Received> requests()
    {
        std::lock_guard lock(mutex);
        return received;
    }

private:
    IPC::MessageEndpointGroup group;
    IPC::IMessageEndpoint* endpoint = nullptr;
    Answer answer;
    bool keep;
    std::mutex mutex;
    std::vector<Received> received;
};

} // namespace Quelmarsh::RPC::Testing
