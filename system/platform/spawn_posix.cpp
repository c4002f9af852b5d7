/*
 * Starts programs through posix_spawnp and lets callers put another starter in its place through
 * one atomic pointer. While that pointer is null, programStarter() answers a function-local
 * static. The pointer does not own the replacement, which must therefore live as long as anybody
 * may still use it.
 */
#include "system/platform/spawn_posix.h"

#include <atomic>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Quelmarsh::System::Platform
{

namespace
{

class SpawningStarter : public IProgramStarter
{
public:
    bool start(const std::vector<std::string>& arguments) override
    {
        if (arguments.empty()) return false;
        // These pointers lead into the strings of arguments, which must stay unchanged until the
        // spawn call returns.
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        pid_t child = 0;
        if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
        // Nobody waits for the program; reap it so that it leaves no zombie.
        std::thread(
            [child]
            {
                // Waits again only when a signal interrupted the call; other errors end the
                // thread.
                while (waitpid(child, nullptr, 0) == -1 && errno == EINTR)
                {
                }
            })
            .detach();
        return true;
    }
};

SpawningStarter& systemStarter()
{
    static SpawningStarter starter;
    return starter;
}

std::atomic<IProgramStarter*> replacement{nullptr};

} // namespace

IProgramStarter& programStarter()
{
    IProgramStarter* starter = replacement.load(std::memory_order_acquire);
    return starter ? *starter : systemStarter();
}

IProgramStarter* setProgramStarter(IProgramStarter* starter)
{
    IProgramStarter* before = replacement.exchange(starter, std::memory_order_acq_rel);
    // Answers the system's starter instead of null, so the result can be handed back later to
    // restore the earlier state.
    return before ? before : &systemStarter();
}

} // namespace Quelmarsh::System::Platform
