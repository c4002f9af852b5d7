#pragma once

#include "client/dispatch/asyncio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Dispatcher::Testing
{

// Generous for a loaded machine with two cores; only reached when something hangs.
constexpr auto kPatience = std::chrono::seconds(20);

// Two connected descriptors (a pipe's read and write ends, or a socket pair),
// closed at the end of the scope unless closed before.
struct DescriptorPair
{
    static DescriptorPair pipe()
    {
        DescriptorPair pair;
        int ends[2];
        if (::pipe(ends) == 0) pair = DescriptorPair{ends[0], ends[1]};
        return pair;
    }
    static DescriptorPair sockets()
    {
        DescriptorPair pair;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) pair = DescriptorPair{ends[0], ends[1]};
        return pair;
    }

    DescriptorPair() = default;
    DescriptorPair(int first, int second) : first(first), second(second) {}
    DescriptorPair(DescriptorPair&& other) noexcept { *this = std::move(other); }
    DescriptorPair& operator=(DescriptorPair&& other) noexcept
    {
        std::swap(first, other.first);
        std::swap(second, other.second);
        return *this;
    }
    ~DescriptorPair()
    {
        closeFirst();
        closeSecond();
    }
    void closeFirst() { closeOne(first); }
    void closeSecond() { closeOne(second); }

    int first = -1;
    int second = -1;

private:
    static void closeOne(int& descriptor)
    {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }
};

// A folder made under a parent folder and removed with its content.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::filesystem::path& parent)
    {
        std::string pattern = (parent / "qmdispatch-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path path;
};

// Responses collected from callbacks on any thread, with the thread each ran on.
class Responses
{
public:
    void add(const AsyncIO::Response& response)
    {
        const std::lock_guard guard(lock);
        received.push_back(response);
        threads.push_back(std::this_thread::get_id());
        arrived.notify_all();
    }
    // True once count responses are in (false when patience ran out).
    bool waitFor(size_t count)
    {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, kPatience, [&] { return received.size() >= count; });
    }
    std::vector<AsyncIO::Response> all()
    {
        const std::lock_guard guard(lock);
        return received;
    }
    std::vector<std::thread::id> callers()
    {
        const std::lock_guard guard(lock);
        return threads;
    }
    size_t count()
    {
        const std::lock_guard guard(lock);
        return received.size();
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<AsyncIO::Response> received;
    std::vector<std::thread::id> threads;
};

} // namespace Quelmarsh::Dispatcher::Testing
