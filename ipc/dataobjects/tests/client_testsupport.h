#pragma once

// A scripted answering peer, client configurations and recorded calls for the tests of
// the data-object client and its response queue.

#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/connectionconfig.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::DTOIPC::Testing
{

using IPC::Testing::eventually;
using IPC::Testing::kDeadline;
using IPC::Testing::SocketFolder;

// A text for a value: the text of a Core::String, "-" for an empty value, else its type.
inline std::string describe(const Core::AnyObject& value)
{
    if (!value.type() || !value.value()) return "-";
    if (value.type()->fullName() == "Core::String") return as<Core::String>(value);
    return std::string(value.type()->fullName());
}

inline Core::AnyObject str(const char* characters)
{
    return text("Core::String", characters);
}

// The answering side: an endpoint (a Reply endpoint unless told otherwise) in its own
// group, served by the group's receive loop. It keeps every request it gets and answers
// each with what the script makes of it (by default the request itself); while holding it
// keeps the answers until released. Every send runs under the peer's mutex, so the test
// thread and the loop thread never share the send buffer at once.
class TestPeer final : public IPC::IMessageReceiver
{
public:
    // The bytes to answer with, or nothing to leave the request unanswered.
    using Script = std::function<std::optional<Bytes>(const Core::AnyObject& request, std::size_t index)>;

    explicit TestPeer(const std::string& address, int32 type = IPC::kReply, int32 bind = 1)
        : group(NanoMsg::messageSystem())
    {
        endpoint = group.addEndpoint(IPC::Testing::endpointConfig(type, bind, address));
        endpoint->setReceiver(this);
        group.setReceiveTimeout(50);
        group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, {});
    }
    ~TestPeer() override { group.stop(); }

    void onMessage(IBStream* message) override
    {
        Core::BinaryCoder input{message, 0, 0};
        Core::AnyObject request = DataIO().read(input);
        std::lock_guard lock(mutex);
        const std::size_t index = requests.size();
        requests.push_back(describe(request));
        std::optional<Bytes> answer = script ? script(request, index) : encode(request).bytes;
        if (answer) held.push_back(std::move(*answer));
        if (!holding) sendHeld();
        arrived.notify_all();
    }
    bool flush() override { return false; }

    void setScript(Script newScript)
    {
        std::lock_guard lock(mutex);
        script = std::move(newScript);
    }
    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    // Sends the answers kept so far; holding goes on.
    void release()
    {
        std::lock_guard lock(mutex);
        sendHeld();
    }
    // Sends a message that answers nothing.
    void sendUnasked(const Bytes& bytes)
    {
        std::lock_guard lock(mutex);
        sendBytes(bytes);
    }

    std::vector<std::string> received()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    bool waitForRequests(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, kDeadline, [&] { return requests.size() >= count; });
    }
    // Waits until an answer is kept for release.
    bool waitForHeld()
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, kDeadline, [&] { return !held.empty(); });
    }

private:
    void sendHeld()
    {
        for (const Bytes& answer : held)
            sendBytes(answer);
        held.clear();
    }
    void sendBytes(const Bytes& bytes)
    {
        IBStream* stream = endpoint->beginMessage(0);
        if (!bytes.empty()) stream->write(bytes.data(), int32(bytes.size()));
        endpoint->send(stream);
    }

    IPC::MessageEndpointGroup group;
    IPC::IMessageEndpoint* endpoint = nullptr;
    std::mutex mutex;
    std::condition_variable arrived;
    Script script;
    bool holding = false;
    std::vector<Bytes> held;
    std::vector<std::string> requests;
};

// The answer bytes of a value.
inline std::optional<Bytes> answerWith(const Core::AnyObject& value)
{
    return encode(value).bytes;
}

// A client configuration for the address in a group of its own, with a short poll time-out
// so that stopping loops is quick.
inline ConnectionConfig clientConfig(const std::string& address, bool receiveLoop = true)
{
    ConnectionConfig config;
    config.address = address;
    config.groupId = NanoMsg::messageSystem()->newGroupId();
    config.pollTimeout = 50;
    config.startReceiveLoop = receiveLoop;
    return config;
}

// Every (request, answer) pair handed to the handlers it makes, described.
class Calls
{
public:
    using Pair = std::pair<std::string, std::string>;

    // Records the pair and answers the result of the same position in `results` (kHandled
    // past their end); `then` runs after the recording.
    Handler handler(std::vector<Result> results = {}, std::function<void()> then = {})
    {
        return [this, results = std::move(results), then = std::move(then)](Core::AnyObject& request,
                                                                            Core::AnyObject& answer)
        {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                index = pairs.size();
                pairs.emplace_back(describe(request), describe(answer));
                arrived.notify_all();
            }
            if (then) then();
            return index < results.size() ? results[index] : Result::kHandled;
        };
    }

    std::vector<Pair> list()
    {
        std::lock_guard lock(mutex);
        return pairs;
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, kDeadline, [&] { return pairs.size() >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Pair> pairs;
};

// A DataIO that counts its reads.
class CountingCoder final : public IDTOIO
{
public:
    Core::AnyObject read(Core::BinaryCoder& coder) override
    {
        ++reads;
        return DataIO().read(coder);
    }
    bool write(const Core::AnyObject& value, Core::BinaryCoder& coder) override
    {
        return DataIO().write(value, coder);
    }
    std::atomic<int> reads{0};
};

} // namespace Quelmarsh::DTOIPC::Testing
