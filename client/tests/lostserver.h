#pragma once

// A scripted server whose process, as its client sees it, ends while an answer is held
// back: the client watches a child process that the test kills, and the backend holds
// every answer until the end of the test. A client's sliced wait then ends with the
// lost-server answer after one short slice.

#include "client/tests/scriptedserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace Quelmarsh::Obrinet::Testing
{

class LostServer
{
public:
    LostServer()
    {
        Client::setTimeUnitsForTests(10, 50);
        child = ::fork();
        if (child == 0)
        {
            ::pause();
            ::_exit(0);
        }
        if (child < 0) throw std::runtime_error("no child process for the lost server");
        client = owned(new Client());
        client->initializeForTests(nullptr, server.address, child);
        server.backend().beforeAnswer = [this](const std::string&)
        {
            std::unique_lock guard(mutex);
            released.wait_for(guard, std::chrono::seconds(60), [this] { return isReleased; });
        };
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ~LostServer()
    {
        {
            std::lock_guard guard(mutex);
            isReleased = true;
        }
        released.notify_all();
        client = nullptr;
    }
    LostServer(const LostServer&) = delete;
    LostServer& operator=(const LostServer&) = delete;

    ScriptedServer server;
    IPtr<Client> client;

private:
    pid_t child = -1;
    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
};

} // namespace Quelmarsh::Obrinet::Testing
