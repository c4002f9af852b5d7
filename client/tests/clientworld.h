#pragma once

// A private world for the client's connection: the registry's world (HOME, the XDG
// folders and the machine's data folder in a temporary folder, programs below it
// killed at the end), a test host adopted as the process's host context, and a client
// log writer that records. Cases run in processes of their own, so adopting the host
// once per case is the first adoption of its process.

#include "base/platform/runloop.h"
#include "base/timer.h"
#include "client/connection/platform/addresscheck.h"
#include "client/facade/processhost.h"
#include "client/testhost/testhost.h"
#include "framework/services/testing/linerecorder.h"
#include "media/service/ivarnholdobserver.h"
#include "registry/procedures/procedures.h"
#include "registry/tests/registryworld.h"
#include "remote/endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

// Runs the main run loop until the condition holds or the limit passed; the condition
// at the end.
inline bool runMainLoopUntil(const std::function<bool()>& condition,
                             std::chrono::seconds limit = std::chrono::seconds(30))
{
    struct Check final : ITimerCallback
    {
        std::function<bool()> condition;
        std::chrono::steady_clock::time_point deadline;
        void onTimer(Timer*) override
        {
            if (condition() || std::chrono::steady_clock::now() > deadline)
                Quelmarsh::Platform::RunLoop::main().stop();
        }
    };
    Check check;
    check.condition = condition;
    check.deadline = std::chrono::steady_clock::now() + limit;
    Timer* timer = Timer::create(&check, 20);
    Quelmarsh::Platform::RunLoop::main().run();
    timer->stop();
    timer->release();
    return condition();
}

// The file of the user's media-service address.
inline std::string userAddressFile()
{
    return Platform::addressFilePath(std::string(Zentrome::makeServiceEndpointUrl()));
}

// Removes whatever stands at the path, at the start and at the end.
class ClearedPath
{
public:
    explicit ClearedPath(std::string path) : path(std::move(path)) { clear(); }
    ~ClearedPath() { clear(); }
    ClearedPath(const ClearedPath&) = delete;
    ClearedPath& operator=(const ClearedPath&) = delete;

    void clear() const
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    const std::string path;
};

// Registers this test process as the server and records it as running in the
// registry's documents: a client then takes the registry's way in to whatever serves
// the user's address.
inline void registerThisProcessAsTheRunningServer()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    ServiceRegistry::Testing::RegistryWorld::registerServer(length > 0 ? std::string(path, size_t(length))
                                                                       : std::string());
    ServiceRegistry::ServiceQuery query;
    query.name = "zentrome";
    query.version = "1_0_0";
    ServiceRegistry::Util::createProcessInfo(query, nullptr);
}

// The host "Host" "2.1" build "7", whose client record reads "Host 2.1 build 7".
inline TestHost::Settings namedHost()
{
    TestHost::Settings settings;
    settings.name = u"Host";
    settings.version = u"2.1";
    settings.build = u"7";
    return settings;
}

class ClientWorld : public ::testing::Test
{
protected:
    explicit ClientWorld(TestHost::Settings settings = {}) : host(std::move(settings))
    {
        adoptFirstHostContext(host.context());
        setClientLogWriter(&log);
    }
    ~ClientWorld() override { setClientLogWriter(nullptr); }

    // The lines logged so far, without their line breaks.
    std::vector<std::string> logged()
    {
        for (const auto& line : log.takeLines())
        {
            std::string text = line.text;
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            kept.push_back(text);
        }
        return kept;
    }
    bool wasLogged(const std::string& line)
    {
        const std::vector<std::string> lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t countLogged(const std::string& prefix)
    {
        const std::vector<std::string> lines = logged();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    // A copy of the registry's helper program registered as the server: it runs until
    // hung up and never binds the address.
    std::string registerStandInServer()
    {
        const std::string program = registry.copyHelper("server/zentrome");
        ServiceRegistry::Testing::RegistryWorld::registerServer(program);
        return program;
    }

    ServiceRegistry::Testing::RegistryWorld registry;
    TestHost::Host host;
    Quelmarsh::Testing::LineRecorder log;

private:
    std::vector<std::string> kept;
};

// Counts the termination notices the facade gives it.
class TerminationObserver final : public QmMedia::IVarnholdObserver
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onVarnholdTerminate() override { ++terminations; }

    std::atomic<int> terminations{0};
};

} // namespace Quelmarsh::Obrinet::Testing
