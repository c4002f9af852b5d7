#pragma once

// Runs a program to its end as a shell would, its output and errors in files.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace Quelmarsh::Testing
{

struct ProgramRun
{
    int exitCode = -1; // -1: not started, ended by a signal or killed after the limit
    std::string out;
    std::string err;
};

inline std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Where a started program's standard streams come from and go. An empty name leaves the
// stream as this process has it; a named file is created owner-only ("/dev/null" drops
// the stream); errors named as the output file share it. An output descriptor, when
// given, takes the place of the output file; an input descriptor becomes its input.
struct ProgramStreams
{
    std::string outFile;
    std::string errFile;
    int outDescriptor = -1;
    int inDescriptor = -1;
};

// Starts the program with this process's environment; its process id, or -1 when it
// could not be started.
inline pid_t startProgram(const std::string& program, std::vector<std::string> arguments,
                          const ProgramStreams& streams)
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> vector;
    for (std::string& argument : arguments)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto openInto = [&](int stream, const std::string& file)
    { posix_spawn_file_actions_addopen(&actions, stream, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); };
    if (streams.inDescriptor != -1) posix_spawn_file_actions_adddup2(&actions, streams.inDescriptor, STDIN_FILENO);
    if (streams.outDescriptor != -1)
        posix_spawn_file_actions_adddup2(&actions, streams.outDescriptor, STDOUT_FILENO);
    else if (!streams.outFile.empty())
        openInto(STDOUT_FILENO, streams.outFile);
    if (!streams.errFile.empty() && streams.errFile == streams.outFile && streams.outDescriptor == -1)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!streams.errFile.empty())
        openInto(STDERR_FILENO, streams.errFile);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, vector.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Starts the program, its output and errors into the files (made owner-only).
inline pid_t startProgram(const std::string& program, std::vector<std::string> arguments,
                          const std::string& outFile, const std::string& errFile)
{
    return startProgram(program, std::move(arguments), ProgramStreams{outFile, errFile});
}

// Runs the program to its end, as startProgram starts it; it is killed when it has not
// ended within the limit.
inline ProgramRun runProgram(const std::string& program, std::vector<std::string> arguments,
                             const std::string& outFile, const std::string& errFile,
                             std::chrono::milliseconds limit = std::chrono::minutes(5))
{
    const pid_t pid = startProgram(program, std::move(arguments), outFile, errFile);
    ProgramRun run;
    if (pid == -1)
    {
        run.err = "cannot start " + program;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = fileText(outFile);
    run.err = fileText(errFile);
    return run;
}

} // namespace Quelmarsh::Testing
