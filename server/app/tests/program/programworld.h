#pragma once

// The staged server program run as a child process in a private world: HOME, the XDG
// folders and the machine's data folder in a fresh temporary folder (this process uses
// them too, for the registry and the client side). Each run's standard output and error
// go to a file of their own. Children still running when the world goes are killed.

#include "base/tests/programrun.h"
#include "framework/filesystem/native/systemfolders.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Zentrome::ProgramTesting
{

inline const std::string kProgram = QM_ZENTROME_PROGRAM;

inline std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(180))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ProgramWorld : public testing::Test
{
protected:
    ProgramWorld() { SystemFolders::forgetForTests(); }
    ~ProgramWorld() override
    {
        for (const Child& child : children)
            if (!child.reaped)
            {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, nullptr, 0);
            }
        SystemFolders::forgetForTests();
    }

    struct Child
    {
        pid_t pid = -1;
        std::string output;
        bool reaped = false;
    };

    // Starts the program with the arguments; its index among the children.
    std::size_t start(std::vector<std::string> arguments, const std::string& program = kProgram)
    {
        Child child;
        child.output = home / ("output-" + std::to_string(children.size()) + ".txt");
        child.pid = Quelmarsh::Testing::startProgram(program, std::move(arguments), {child.output, child.output});
        EXPECT_NE(child.pid, -1) << program;
        children.push_back(child);
        return children.size() - 1;
    }

    // The child's exit status once it has ended, or -1 when it did not end within the
    // limit or ended by a signal.
    int exitStatus(std::size_t index, std::chrono::seconds limit = std::chrono::seconds(180))
    {
        Child& child = children[index];
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, limit)) return -1;
        child.reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool isRunning(std::size_t index) const
    {
        return !children[index].reaped && ::waitpid(children[index].pid, nullptr, WNOHANG) == 0;
    }
    pid_t pid(std::size_t index) const { return children[index].pid; }

    // The console lines without their time stamps and blank lines.
    std::vector<std::string> consoleLines(std::size_t index) const
    {
        std::vector<std::string> lines;
        std::istringstream text(readText(children[index].output));
        for (std::string line; std::getline(text, line);)
        {
            const std::size_t tab = line.find('\t');
            if (!line.empty()) lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        }
        return lines;
    }
    bool printed(std::size_t index, const std::string& line) const
    {
        const std::vector<std::string> lines = consoleLines(index);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string markerFolder() const { return home / "data/Quelmarsh"; }
    std::string marker(const char* name) const { return markerFolder() + "/" + name; }
    void touch(const std::string& path) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream{path};
    }
    std::string userRegistry(const char* document) const
    {
        return home / ("data/Quelmarsh/MediaServices/" + std::string(document));
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedUserFolders userFolders{home};
    std::vector<Child> children;
};

} // namespace Quelmarsh::Zentrome::ProgramTesting
