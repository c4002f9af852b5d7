#pragma once

// A service peer with an echoing service, a connection bound to one of its service objects
// and a small proxy, for the tests and benchmarks of remote objects.

#include "ipc/dataobjects/clientresponsequeue.h"
#include "ipc/dataobjects/messageview.h"
#include "ipc/dataobjects/remoteobjectbase.h"
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "ipc/dataobjects/thensend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::DTOIPC::Testing
{

// A text list that several threads may add to.
class Log
{
public:
    void add(std::string line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> list() const
    {
        std::lock_guard guard(mutex);
        return lines;
    }
    std::size_t size() const
    {
        std::lock_guard guard(mutex);
        return lines.size();
    }
    void clear()
    {
        std::lock_guard guard(mutex);
        lines.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// Answers every call with a remote response whose text is the call's first argument, and
// logs "id:argument" process-wide.
class EchoService final : public IRemoteService
{
public:
    explicit EchoService(uint64 id)
        : serviceId(id), reply([id](Core::AnyObject& request, Core::AnyObject& answer)
                               { return answerCall(id, request, answer); })
    {
    }

    uint64 id() const override { return serviceId; }
    const Core::AnyObject& interfaceValue() const override { return noInterface; }
    Handler& replier() override { return reply; }

    static Log& calls()
    {
        static Log log;
        return log;
    }

private:
    static Result answerCall(uint64 id, Core::AnyObject& request, Core::AnyObject& answer)
    {
        const RemoteCall& call = as<RemoteCall>(request);
        const std::string argument = call.argCount > 0 ? describe(call.args[0]) : "";
        calls().add(std::to_string(id) + ":" + argument);
        answer = makeRemoteResponse({Core::String(argument), {}});
        return Result::kHandled;
    }

    uint64 serviceId;
    Handler reply;
    Core::AnyObject noInterface;
};

// Offers EchoService under the broker id and logs every arriving bulk as
// "name/objectId/continuation/items".
class EchoHost final : public ServicePeerContext
{
public:
    void bindBrokers() override
    {
        bindRemoteBroker<EchoService>(RemoteObjectBase::kBrokerId);
        peer().setBulkObserver(
            [this](int32 phase, Core::AnyObject& request, Core::AnyObject&)
            {
                if (phase != 1) return;
                const Bulk& bulk = as<Bulk>(request);
                bulks.add(bulk.name + "/" + std::to_string(bulk.objectId) + "/" +
                          std::to_string(bulk.continuation) + "/" + std::to_string(bulk.items.size()));
            });
    }

    Log bulks;
};

inline Core::AnyObject echoCall(uint64 objectId, const std::string& argument)
{
    RemoteCall call;
    call.objectId = objectId;
    call.method = 0;
    call.argCount = 1;
    call.args[0] = str(argument.c_str());
    return typed("DTOIPC::Remote::Call", std::move(call));
}

// A proxy as the generated ones work: a call joins the open bulk, or is queued.
class EchoProxy : public RemoteObjectBase
{
public:
    using RemoteObjectBase::RemoteObjectBase;

    Result call(const std::string& argument, Handler handler = {})
    {
        Core::AnyObject message = echoCall(objectId(), argument);
        if (!isBulkOpen()) return push(Net::thenSend(client(), std::move(message)), std::move(handler));
        addBulkCall(std::move(message));
        addBulkHandler(std::move(handler));
        return Result::kHandled;
    }
};

// The call's argument and the response's text, "argument->text".
inline std::string describeExchange(const Core::AnyObject& request, const Core::AnyObject& answer)
{
    const std::string argument = holdsValue(request) && request.type()->fullName() == "DTOIPC::Remote::Call"
                                     ? describe(as<RemoteCall>(request).args[0])
                                     : describe(request);
    const std::string text = holdsValue(answer) && answer.type()->fullName() == "DTOIPC::Remote::Response"
                                 ? std::string(as<RemoteResponse>(answer).text)
                                 : describe(answer);
    return argument + "->" + text;
}

// A handler that logs the exchange and answers kHandled.
inline Handler logExchange(Log& log)
{
    return [&log](Core::AnyObject& request, Core::AnyObject& answer)
    {
        log.add(describeExchange(request, answer));
        return Result::kHandled;
    };
}

// A running echo host and a client bound to a new service object of it. The bind is made
// by receive passes on this thread; with `receiveLoop` the client's loop handles the
// answers afterwards, else the test runs the passes (pumpUntil).
class RemoteWorld
{
public:
    explicit RemoteWorld(bool receiveLoop = false)
    {
        EchoService::calls().clear();
        host.configure(serverConfig(folder.address("echo")));
        client = Client::open(clientConfig(folder.address("echo"), false));
        binding = RemoteBinding(bindServiceObject(), *client);
        if (receiveLoop) client->startLoop(IPC::MessageEndpointGroup::kReceiveLoop);
    }
    // The answers stop before the queue goes.
    ~RemoteWorld() { client->stopLoop(IPC::MessageEndpointGroup::kReceiveLoop); }

    // Runs receive passes on this thread until the condition holds; false when the
    // deadline passed first.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            client->receive();
        }
        return true;
    }

    // Waits until the answer being handled on the client's loop, if any, is finished.
    void settle() { Threading::MutexGuard guard(client->context()->monitor().mutex()); }

    ClientResponseQueue& queue() { return *binding.queue; }

    SocketFolder folder;
    EchoHost host;
    std::unique_ptr<Client> client;
    RemoteBinding binding;

private:
    uint64 bindServiceObject()
    {
        RemoteObjectBase broker(RemoteBinding(RemoteObjectBase::kBrokerId, *client));
        uint64 id = 0;
        broker.push(Net::thenSend(broker.client(), makeBindRemote({RemoteObjectBase::kBrokerId, false})),
                    [&id](Core::AnyObject&, Core::AnyObject& answer)
                    {
                        if (const BindRemote* bound = messageAs<BindRemote>(answer, "DTOIPC::BindRemote"))
                            id = bound->id;
                        return Result::kHandled;
                    });
        pumpUntil([&id] { return id != 0; });
        return id;
    }
};

} // namespace Quelmarsh::DTOIPC::Testing
