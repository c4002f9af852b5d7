#pragma once

#include "framework/filesystem/native/systemfolders.h"
#include "framework/services/testing/linerecorder.h"
#include "registry/context/commonappcontext.h"
#include "registry/context/timings.h"
#include "registry/platform/programs.h"
#include "registry/procedures/procedures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Quelmarsh::ServiceRegistry::Testing
{

// A private world for the registry: HOME, the XDG folders and the machine's data
// folder in a fresh temporary folder, a common context installed as the current one
// with the log of the client procedures recorded, and short waits. Copies of the
// helper program in the folder stand in for the service; every process whose
// executable lies in the folder is killed when the world goes, then the folder.
class RegistryWorld
{
public:
    RegistryWorld()
    {
        char pattern[] = "/tmp/qm-registry-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* name : kVariables)
            if (const char* value = std::getenv(name)) saved[name] = value;
        setVariable("HOME", root + "/home");
        setVariable("XDG_DATA_HOME", root + "/home/data");
        setVariable("XDG_CONFIG_HOME", root + "/home/config");
        setVariable("XDG_CACHE_HOME", root + "/home/cache");
        setVariable("QUELMARSH_SYSTEM_DATA", root + "/system");
        std::filesystem::create_directories(root + "/system");
        SystemFolders::forgetForTests();
        appContext = &context;
        registryLogWriter = &log;
        timings() = shortTimings();
    }

    ~RegistryWorld()
    {
        killEverythingUnder(root);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
        registryLogWriter = nullptr;
        appContext = nullptr;
        timings() = Timings();
        for (const char* name : kVariables)
        {
            const auto found = saved.find(name);
            if (found == saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, found->second.c_str(), 1);
        }
        SystemFolders::forgetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static Timings shortTimings()
    {
        Timings quick;
        quick.stepMs = 10;
        quick.hangUpTries = 20;
        quick.shutdownWaits = 20;
        return quick;
    }

    std::string userFolder() const { return root + "/home/data/Quelmarsh/MediaServices"; }
    std::string machineFolder() const { return root + "/system/Quelmarsh/MediaServices"; }
    std::string runningFile() const { return userFolder() + "/ServicesRunning.xml"; }

    // A copy of the helper program at root/relative, made executable.
    std::string copyHelper(const std::string& relative) const
    {
        const std::string path = root + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(QM_REGISTRY_HELPER, path);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Starts a program with the arguments; its id, or -1. Reaped when the world goes.
    pid_t spawn(const std::string& path, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), path);
        std::vector<char*> vector;
        for (std::string& argument : arguments)
            vector.push_back(argument.data());
        vector.push_back(nullptr);
        pid_t child = -1;
        if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, vector.data(), environ) != 0) return -1;
        children.push_back(child);
        return child;
    }

    // Waits for an own child's end; its exit status, or -1.
    int waitForExit(pid_t child)
    {
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return -1;
        children.erase(std::remove(children.begin(), children.end(), child), children.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Waits until the program runs as the process (its executable is the path).
    static bool waitUntilRunning(const std::string& path, int64 processId)
    {
        return waitUntil([&] { return Platform::findProgram(path, processId) == processId; });
    }

    // Waits until the process ignores SIGHUP (its status lists the signal as ignored).
    static bool waitUntilIgnoringHangUp(int64 processId)
    {
        return waitUntil(
            [&]
            {
                const std::optional<std::string> status =
                    readFile("/proc/" + std::to_string(processId) + "/status");
                const std::size_t at = status ? status->find("\nSigIgn:\t") : std::string::npos;
                return at != std::string::npos &&
                       (std::stoull(status->substr(at + 9, 16), nullptr, 16) & 1u) != 0;
            });
    }

    static bool waitUntil(const std::function<bool()>& condition, int32 milliseconds = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
    }

    static std::optional<std::string> readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static mode_t modeOf(const std::string& path)
    {
        struct stat info
        {
        };
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // The server's service record in the scope's Services.xml, started as `executable`.
    static void registerServer(const std::string& executable, int32 scope = kUserScope,
                               const char* url = "ipc:///tmp/varn_server")
    {
        ServiceRecord server;
        server.name = "zentrome";
        server.version = "1_0_0";
        server.url = url;
        server.maxClients = 999;
        server.path = Core::Path(executable);
        AccessContext access;
        access.scope = scope;
        Util::registerService(server, access);
    }

    static ServiceQuery query(const char* clientProcessId = "100")
    {
        ServiceQuery asked;
        asked.name = "zentrome";
        asked.version = "1_0_0";
        asked.clientProcessId = clientProcessId;
        asked.clientName = "Host";
        asked.clientExecutablePath = "/opt/host/host";
        return asked;
    }

    std::vector<std::string> logged() { return log.takeTexts(); }

    std::string root;
    CommonAppContext context;
    Quelmarsh::Testing::LineRecorder log;

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                 "QUELMARSH_SYSTEM_DATA"};

    static void setVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

    // Kills every process (of any user we may signal) whose executable lies below the
    // folder, until none is left.
    static void killEverythingUnder(const std::string& folder)
    {
        waitUntil(
            [&]
            {
                bool any = false;
                DIR* proc = ::opendir("/proc");
                if (!proc) return true;
                while (const dirent* entry = ::readdir(proc))
                {
                    const long id = std::atol(entry->d_name);
                    if (id <= 0) continue;
                    char target[4096];
                    const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
                    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
                    if (length <= 0 || std::string(target, std::size_t(length)).rfind(folder + "/", 0) != 0)
                        continue;
                    ::kill(pid_t(id), SIGKILL);
                    any = true;
                }
                ::closedir(proc);
                return !any;
            },
            10000);
    }

    std::map<std::string, std::string> saved;
    std::vector<pid_t> children;
};

} // namespace Quelmarsh::ServiceRegistry::Testing
