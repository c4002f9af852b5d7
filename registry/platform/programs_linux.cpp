#include "registry/platform/programs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Quelmarsh::ServiceRegistry::Platform
{
namespace
{

// Reaps the programs this process started, one waiting thread each. The threads run
// this code, so they never outlive it: when it is unloaded (a module that launched a
// server) or the process ends, the ones still waiting are woken and joined, and a
// program that ends later is left to the process like any child it did not start.
class Reapers
{
public:
    static Reapers& instance()
    {
        static Reapers reapers;
        return reapers;
    }

    ~Reapers()
    {
        if (wake >= 0)
        {
            const uint64_t one = 1;
            // Stays readable: it wakes every reaper, now and later.
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        }
        for (const auto& reaper : reapers)
            ::pthread_join(reaper->thread, nullptr);
        if (wake >= 0) ::close(wake);
    }

    void reap(pid_t child)
    {
        if (wake < 0) return;
        const long process = ::syscall(SYS_pidfd_open, child, 0);
        if (process < 0) return;
        const std::lock_guard lock(mutex);
        joinFinished();
        auto reaper = std::make_unique<Reaper>();
        reaper->child = child;
        reaper->process = int(process);
        reaper->owner = this;
        if (::pthread_create(&reaper->thread, nullptr, &Reapers::wait, reaper.get()) != 0)
        {
            ::close(reaper->process);
            return;
        }
        reapers.push_back(std::move(reaper));
    }

private:
    Reapers() : wake(::eventfd(0, EFD_CLOEXEC)) {}

    struct Reaper
    {
        pid_t child = -1;
        int process = -1; // the child's descriptor, readable once it has ended
        Reapers* owner = nullptr;
        pthread_t thread{};
        bool done = false; // under the owner's mutex
    };

    static void* wait(void* argument)
    {
        auto* reaper = static_cast<Reaper*>(argument);
        pollfd watched[2] = {{reaper->process, POLLIN, 0}, {reaper->owner->wake, POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0 && errno == EINTR)
        {
        }
        if (watched[0].revents != 0)
        {
            int status = 0;
            while (::waitpid(reaper->child, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        ::close(reaper->process);
        const std::lock_guard lock(reaper->owner->mutex);
        reaper->done = true;
        return nullptr;
    }

    // Under the mutex.
    void joinFinished()
    {
        for (auto reaper = reapers.begin(); reaper != reapers.end();)
            if ((*reaper)->done)
            {
                ::pthread_join((*reaper)->thread, nullptr);
                reaper = reapers.erase(reaper);
            }
            else
                ++reaper;
    }

    const int wake;
    std::mutex mutex;
    std::vector<std::unique_ptr<Reaper>> reapers;
};

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Every process id in /proc, ascending.
std::vector<int64> processIds()
{
    std::vector<int64> ids;
    DIR* folder = ::opendir("/proc");
    if (!folder) return ids;
    while (const dirent* entry = ::readdir(folder))
    {
        char* end = nullptr;
        const long long id = std::strtoll(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(id);
    }
    ::closedir(folder);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The real user id from /proc/<id>/status; false when it cannot be read.
bool realUserOf(int64 processId, uid_t& user)
{
    std::ifstream status("/proc/" + std::to_string(processId) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0)
        {
            user = uid_t(std::strtoul(line.c_str() + 4, nullptr, 10));
            return true;
        }
    return false;
}

// The process's executable; empty for a zombie, a kernel thread or one we may not read.
std::string executableOf(int64 processId)
{
    char target[4096];
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    if (length <= 0 || std::size_t(length) >= sizeof(target)) return {};
    return std::string(target, std::size_t(length));
}

bool isOwnMatch(int64 processId, const std::string& path)
{
    uid_t user = 0;
    return realUserOf(processId, user) && user == ::getuid() &&
           executableMatches(executableOf(processId), path);
}

// Whether the process sees the same /tmp as this one. A process in another mount
// namespace with a /tmp of its own (a sandboxed service, a container) serves other
// sockets than ours and is never ours to end. False when it cannot be told.
bool sharesTemporaryFolder(int64 processId)
{
    struct stat own; // read only once stat has filled it
    struct stat theirs;
    const std::string theirFolder = "/proc/" + std::to_string(processId) + "/root/tmp";
    return ::stat("/tmp", &own) == 0 && ::stat(theirFolder.c_str(), &theirs) == 0 &&
           own.st_dev == theirs.st_dev && own.st_ino == theirs.st_ino;
}

int openProcess(int64 processId)
{
    return int(::syscall(SYS_pidfd_open, pid_t(processId), 0));
}

bool signalProcess(int descriptor, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0) == 0;
}

} // namespace

bool isProgramPath(std::string_view path)
{
    return path.size() > 1 && path.front() == '/';
}

bool executableMatches(std::string_view executable, std::string_view path)
{
    if (!isProgramPath(path) || executable.empty()) return false;
    if (executable == path) return true;
    const bool bundle = endsWith(path, ".app") || endsWith(path, ".bundle");
    return bundle && executable.size() > path.size() + 1 && executable.substr(0, path.size()) == path &&
           executable[path.size()] == '/';
}

int64 findProgram(const std::string& path, int64 processId)
{
    if (!isProgramPath(path)) return -1;
    if (processId >= 0) return processId > 0 && isOwnMatch(processId, path) ? processId : -1;
    for (const int64 id : processIds())
        if (isOwnMatch(id, path)) return id;
    return -1;
}

bool hangUpProgram(const std::string& path, int64 processId)
{
    if (!isProgramPath(path)) return false;
    const std::vector<int64> candidates = processId >= 0 ? std::vector<int64>{processId} : processIds();
    for (const int64 id : candidates)
    {
        if (id <= 0 || !isOwnMatch(id, path)) continue;
        const int descriptor = openProcess(id);
        if (descriptor < 0) continue; // gone meanwhile
        // The descriptor pins the process: if it still matches now, it is the one we found.
        const bool sent =
            isOwnMatch(id, path) && sharesTemporaryFolder(id) && signalProcess(descriptor, SIGHUP);
        ::close(descriptor);
        if (sent) return true;
    }
    return false;
}

int64 launchProgram(const std::string& path)
{
    if (!isProgramPath(path)) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    for (int descriptor = 0; descriptor < 3; ++descriptor)
        ::posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null",
                                           descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    // A process group of its own keeps the terminal's signals away, while the session
    // stays the starter's: a session of its own would be a scheduling group of its own
    // (autogroup), and on a crowded machine the kernel left that group's ready threads
    // without a turn for up to a minute while the hosts' group ran.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = path;
    char* arguments[] = {program.data(), nullptr};
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, path.c_str(), &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) return -1;
    Reapers::instance().reap(child);
    return child;
}

} // namespace Quelmarsh::ServiceRegistry::Platform
