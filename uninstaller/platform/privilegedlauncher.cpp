/*
 * Starts a command, directly or through a helper, and reports how it ended together with its
 * output. The run method makes a pipe, has spawnInto start the child with the pipe as its standard
 * output, reads to the end of file and then collects the exit status. Reading comes before
 * waiting, because a child that fills the pipe blocks until somebody reads. The calling thread is
 * held up until the child has ended.
 */
#include "uninstaller/platform/privilegedlauncher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace Quelmarsh::Wendrake::Platform
{

namespace
{

// pkexec's status when the user dismissed its authentication dialog.
constexpr int kHelperDismissed = 126;

Core::String errnoText(int error)
{
    return std::system_category().message(error);
}

// Owns both ends of a pipe; -1 marks an end that is not open, so closeWriteEnd can run again in
// the destructor.
class Pipe
{
public:
    Pipe() { valid = ::pipe2(ends, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeWriteEnd();
        if (ends[0] >= 0) ::close(ends[0]);
    }

    bool valid = false;
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
    void closeWriteEnd()
    {
        if (ends[1] >= 0) ::close(ends[1]);
        ends[1] = -1;
    }

private:
    int ends[2] = {-1, -1};
};

// Collects blocks until end of file. An interrupted read is tried again; another error ends the
// loop with the bytes received so far.
Core::String readToEnd(int fd)
{
    Core::String bytes;
    char block[4096];
    for (;;)
    {
        const ssize_t count = ::read(fd, block, sizeof block);
        if (count > 0)
            bytes.append(block, std::size_t(count));
        else if (count == 0 || errno != EINTR)
            return bytes;
    }
}

// Starts the program with its standard output into the pipe, the rest inherited and
// every signal at its default; the child's id, or an errno value.
int spawnInto(Pipe& pipe, const std::vector<Core::String>& arguments, pid_t& child)
{
    // The pointers borrow from arguments, which has to stay unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (const Core::String& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's own descriptors close on exec; the copy on standard output does not carry that
    // flag and survives into the program.
    posix_spawn_file_actions_adddup2(&actions, pipe.writeEnd(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the caller's signal mask; without the empty one, signals blocked here would
    // stay blocked there.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    const int error = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR)
    {
    }
    return status;
}

} // namespace

LaunchOutcome PrivilegedLauncher::run(const std::vector<Core::String>& command, Core::StringView prompt,
                                      LineLog& log, const std::function<void()>& asking) const
{
    // Starts as kNotStarted, so the early returns below only need a description.
    LaunchOutcome outcome;
    if (command.empty())
    {
        outcome.description = "there is no command to run";
        return outcome;
    }

    const bool direct = helper.empty() && ::geteuid() == 0;
    std::vector<Core::String> arguments;
    if (!direct) arguments.emplace_back(helper.empty() ? Core::String(kPkexec) : helper);
    arguments.insert(arguments.end(), command.begin(), command.end());

    Pipe pipe;
    if (!pipe.valid)
    {
        outcome.description = "unable to make a pipe: " + errnoText(errno);
        return outcome;
    }
    if (!direct)
    {
        log.line(prompt);
        if (asking) asking();
    }
    pid_t child = 0;
    if (const int error = spawnInto(pipe, arguments, child); error != 0)
    {
        outcome.description = "unable to start " + arguments.front() + ": " + errnoText(error);
        return outcome;
    }
    // With its own write end still open, the parent would never see end of file and readToEnd
    // would not return.
    pipe.closeWriteEnd();
    outcome.output = readToEnd(pipe.readEnd());
    const int status = waitFor(child);

    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        outcome.kind = LaunchOutcome::kSucceeded;
        return outcome;
    }
    // 126 means a dismissal only behind a helper. In a direct run it is the command's own status
    // and counts as a failure.
    if (WIFEXITED(status) && !direct && WEXITSTATUS(status) == kHelperDismissed)
    {
        outcome.kind = LaunchOutcome::kDismissed;
        outcome.description = "the request for administrator rights was dismissed";
        return outcome;
    }
    outcome.kind = LaunchOutcome::kFailed;
    if (WIFEXITED(status))
        outcome.description = arguments.front() + " ended with status " + std::to_string(WEXITSTATUS(status));
    else
        outcome.description = arguments.front() + " was ended by signal " + std::to_string(WTERMSIG(status));
    return outcome;
}

} // namespace Quelmarsh::Wendrake::Platform
