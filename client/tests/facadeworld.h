#pragma once

// A private registry world that names this process as the running server, the scripted
// backend served at the user's media-service address, and a test host. The facades made
// here take the real way in: the registry, then the address. Cases that use it hold the
// user-address lock (their names carry OnUserAddress).

#include "client/facade/varn.h"
#include "client/tests/clientworld.h"
#include "client/tests/pulltestsupport.h"
#include "client/tests/scriptedserver.h"
#include "framework/filesystem/paths/fnpath.h"
#include "server/common/logfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

// "name(id,arguments)" without the client id: "name(arguments)".
inline std::string withoutClientId(const std::string& call)
{
    return std::regex_replace(call, std::regex(R"(\(\d+,?)"), "(");
}

// The client id of "name(id,arguments)", or 0.
inline uint64 clientIdOf(const std::string& call)
{
    std::smatch id;
    return std::regex_search(call, id, std::regex(R"(\((\d+))")) ? std::stoull(id[1].str()) : 0;
}

// A native path of the kind, with one reference for the caller.
inline IPtr<IPath> pathOf(const char16* text, uint16 kind = kPathFolder)
{
    return owned(static_cast<IPath*>(FNPath::fromNativePath(text, kind)->asInterface()));
}

// A backend answer with the flags and the data.
inline Zentrome::ResultArgs answerWith(int64 flags, Structures::Int8List data = {})
{
    Zentrome::ResultArgs answer;
    answer.flags = flags;
    answer.data = std::move(data);
    return answer;
}

// The binary form of a list of media with the given ratings.
inline Structures::Int8List mediaBytes(std::initializer_list<int64> ratings)
{
    const std::vector<int64> each(ratings);
    return mediaListBytes(int32(each.size()), [&each](QmMedia::PAttributes& set, int32 i)
                          { set.set("Rating", FVariant(each[size_t(i)]), 0); });
}

// Holds the backend's answers to one method until released.
class AnswerGate
{
public:
    AnswerGate(Zentrome::Testing::RecordingBackend& backend, std::string method) : method(std::move(method))
    {
        backend.beforeAnswer = [this](const std::string& called)
        {
            if (called != this->method) return;
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        };
    }
    ~AnswerGate() { release(); }

    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return held; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    const std::string method;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
};

class FacadeWorld : public ::testing::Test
{
protected:
    FacadeWorld()
    {
        Client::setTimeUnitsForTests(10, 200);
        registerThisProcessAsTheRunningServer();
    }
    ~FacadeWorld() override { Client::setTimeUnitsForTests(1000, 1000); }

    // Switches the client log on: its folder exists, neither marker does.
    void switchClientLogOn() const
    {
        std::filesystem::create_directories(std::filesystem::path(QmMedia::Logging::logFolder()) /
                                            QmMedia::Logging::kClientsFolder);
    }
    std::vector<std::filesystem::path> clientLogFiles() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        const auto folder =
            std::filesystem::path(QmMedia::Logging::logFolder()) / QmMedia::Logging::kClientsFolder;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            files.push_back(entry.path());
        return files;
    }
    std::string clientLogText() const
    {
        const auto files = clientLogFiles();
        if (files.size() != 1) return "<" + std::to_string(files.size()) + " files>";
        std::ifstream file(files[0], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    IPtr<Varn> create(FUnknown* context = nullptr)
    {
        IPtr<Varn> facade = owned(Varn::create(context ? context : host.context()));
        EXPECT_TRUE(facade->isConnected());
        if (IPtr<Client> link = facade->currentConnection())
            if (link->connection()) ours.insert(link->connection()->objectId());
        return facade;
    }

    // The calls of this case's facades (any other client of the user's address left
    // out, and the message puller's polls), without their client ids.
    std::vector<std::string> calls()
    {
        std::vector<std::string> made;
        for (const std::string& call : server.backend().calls.list())
            if (call.rfind("connectClient(", 0) != 0 && call.rfind("getMessage(", 0) != 0 &&
                ours.count(clientIdOf(call)))
                made.push_back(withoutClientId(call));
        return made;
    }
    size_t messagePolls()
    {
        const auto all = server.backend().calls.list();
        return size_t(std::count_if(all.begin(), all.end(),
                                    [this](const std::string& call) {
                                        return call.rfind("getMessage(", 0) == 0 &&
                                               ours.count(clientIdOf(call));
                                    }));
    }
    // The attribute records this case's facades sent, oldest first per facade.
    std::vector<Zentrome::RawAttributeRecord> recordsSent()
    {
        std::vector<Zentrome::RawAttributeRecord> sent;
        for (uint64 id : ours)
            for (auto& record : server.backend().recordsSent(id))
                sent.push_back(std::move(record));
        return sent;
    }
    std::function<size_t()> callCount()
    {
        return [this] { return calls().size(); };
    }
    bool waitForCall(const std::string& call)
    {
        return ServiceRegistry::Testing::RegistryWorld::waitUntil(
            [&]
            {
                const auto made = calls();
                return std::find(made.begin(), made.end(), call) != made.end();
            },
            20000);
    }

    ServiceRegistry::Testing::RegistryWorld registry;
    TestHost::Host host;
    const ClearedPath address{userAddressFile()};
    ScriptedServer server{std::string(Zentrome::makeServiceEndpointUrl())};
    std::set<uint64> ours;
};

} // namespace Quelmarsh::Obrinet::Testing
