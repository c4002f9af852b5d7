/*
 * Gives the transport tests their shared tools: socket addresses in a folder of their own, helpers
 * that send and read text, and recorders for messages, passes and log lines. The recorders are
 * filled on whichever thread runs a pass or writes a line and read on the test's thread, so their
 * lists are guarded by a mutex and handed out as copies. Waits are bounded by one common deadline
 * and report failure by returning false, which leaves the verdict to the test.
 */
#pragma once

#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "framework/streams/ibstream.h"
#include "ipc/transport/imessagesystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quelmarsh::IPC::Testing
{

// Reached only when something fails, as the waits return as soon as their condition holds. It can
// therefore be generous.
constexpr std::chrono::seconds kDeadline{20};

// A private folder for socket files, short enough for socket paths.
class SocketFolder
{
public:
    SocketFolder()
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/qmipcXXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~SocketFolder()
    {
        std::error_code ignored;
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program from a destructor.
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string address(const std::string& name) const { return "ipc://" + file(name); }

    std::string path;
};

inline EndpointConfig endpointConfig(int32 type, int32 bind, const std::string& address, int32 groupId = 0)
{
    EndpointConfig config;
    config.address = address;
    config.secondaryAddress = address + ".sec";
    config.type = type;
    config.bind = bind;
    config.groupId = groupId;
    return config;
}

inline bool sendText(IMessageEndpoint& endpoint, const std::string& text, uint32 expectedSize = 0)
{
    IBStream* stream = endpoint.beginMessage(expectedSize);
    // An empty text skips the write but is still sent, as a message without content.
    if (!text.empty()) stream->write(text.data(), int32(text.size()));
    return endpoint.send(stream);
}

inline std::string readAll(IBStream* stream)
{
    std::string text;
    char chunk[4096];
    int32 got = 0;
    // Reads until a call fails or yields nothing. A message of 10000 bytes can come as 4096, 4096
    // and 1808, followed by a read that gets 0.
    while (stream->read(chunk, sizeof(chunk), &got) == kResultOk && got > 0)
        text.append(chunk, std::size_t(got));
    return text;
}

// Keeps what it receives and lets a test wait for it.
class RecordingReceiver final : public IMessageReceiver
{
public:
    void onMessage(IBStream* message) override
    {
        std::string text = readAll(message);
        // Called without the lock, so it may block or take its time. If it throws, the message is
        // not kept and the count stays as it was.
        if (onEach) onEach(text);
        std::lock_guard lock(mutex);
        messages.push_back(std::move(text));
        arrived.notify_all();
    }
    bool flush() override
    {
        // Counted before the throw, so a failing flush shows up in the number too.
        ++flushes;
        if (throwOnFlush) throw std::runtime_error("flush failed");
        return flushResult;
    }

    std::vector<std::string> received()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    bool waitForCount(std::size_t wanted)
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so messages that came before the call count as
        // well.
        return arrived.wait_for(lock, kDeadline, [&] { return messages.size() >= wanted; });
    }

    // Runs before the message is kept; may throw.
    std::function<void(const std::string&)> onEach;
    std::atomic<int> flushes{0};
    // A plain bool, unlike `flushes`, so change it only while no other thread runs flush passes.
    bool flushResult = false;
    bool throwOnFlush = false;

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> messages;
};

// Runs receive passes over a group until the receiver holds `wanted` messages.
inline bool receiveUntil(IMessageSystem& system, int32 groupId, RecordingReceiver& receiver,
                         std::size_t wanted)
{
    const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
    while (receiver.count() < wanted)
    {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        // Short passes let the deadline be checked often. The result is ignored because the
        // receiver's count decides.
        system.receive(groupId, 100);
    }
    return true;
}

// Every pass the message system reports.
class RecordingObserver final : public IMessageSystemObserver
{
public:
    using Log = std::vector<std::pair<int32, int32>>;
    // Shares the mutex and the log with the reader, because the system owns the observer and may
    // let go of it at a different time than the scope ends.
    explicit RecordingObserver(std::shared_ptr<std::mutex> mutex, std::shared_ptr<Log> log)
        : mutex(std::move(mutex)), log(std::move(log))
    {
    }
    void notify(int32 groupId, int32 pass) override
    {
        std::lock_guard lock(*mutex);
        log->emplace_back(groupId, pass);
    }

private:
    std::shared_ptr<std::mutex> mutex;
    std::shared_ptr<Log> log;
};

// Installs an observer on a system for one scope and reads what it saw.
class ObservedPasses
{
public:
    explicit ObservedPasses(IMessageSystem& system) : system(system)
    {
        system.setObserver(std::make_unique<RecordingObserver>(mutex, log));
    }
    // Clears the observer and does not bring back an earlier one, so two of these scopes on one
    // system must not overlap.
    ~ObservedPasses() { system.setObserver(nullptr); }

    RecordingObserver::Log passes()
    {
        std::lock_guard lock(*mutex);
        return *log;
    }
    RecordingObserver::Log passesOf(int32 groupId)
    {
        RecordingObserver::Log of;
        for (const auto& pass : passes())
            if (pass.first == groupId) of.push_back(pass);
        return of;
    }

private:
    IMessageSystem& system;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<RecordingObserver::Log> log = std::make_shared<RecordingObserver::Log>();
};

// The process-wide log writer of the test binary, installed on first use.
class TransportLog final : public ILogWriter
{
public:
    static TransportLog& installed()
    {
        // Created once, even if several threads get here first, and not deleted, so lines logged
        // while the process exits still have a writer.
        static TransportLog* const log = []
        {
            auto* made = new TransportLog();
            setGlobalLogWriter(made);
            return made;
        }();
        return *log;
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == ILogWriter::iid || interfaceId == FUnknown::iid)
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Fixed numbers instead of a count: the object lives as long as the process, so release() must
    // not delete it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    void write(int64, const char8* line) override
    {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }
    void writeWide(int64, const char16*) override {}
    void setNextLogger(ILogWriter*, bool, bool) override {}

    std::size_t mark()
    {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    // Takes an earlier result of mark(): with a mark of 3 and five lines now, it returns the last
    // two. The mark must not exceed the number of lines.
    std::vector<std::string> since(std::size_t mark)
    {
        std::lock_guard lock(mutex);
        return {lines.begin() + std::ptrdiff_t(mark), lines.end()};
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Waits for a condition that another thread makes true.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
    // The condition is tested at least once, on the calling thread and without a lock, so what it
    // reads must be atomic or do its own locking.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// In a child process: exits with `code` when the condition fails.
inline void childCheck(bool condition, int code)
{
    // Ends the process without running exit handlers or static destructors, so loops that are
    // still running cannot delay it or change the code.
    if (!condition) std::_Exit(code);
}

} // namespace Quelmarsh::IPC::Testing
