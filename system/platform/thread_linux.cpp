/*
 * Gives the calling thread's id, sets its name and changes the scheduling of a given thread. The
 * functions do not depend on one another.
 */
#include "system/platform/thread_linux.h"

#include <cerrno>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace Quelmarsh::Threading::Platform
{

uint32 currentThreadId()
{
    // Kept per thread, so that only the first call in a thread asks the kernel.
    thread_local const uint32 id = static_cast<uint32>(gettid());
    return id;
}

void nameCurrentThread(std::string_view name)
{
    constexpr size_t kMaxNameBytes = 15;
    size_t length = name.size();
    if (length > kMaxNameBytes)
    {
        // name[length] is the first byte dropped. If a two-byte character sits at bytes 14 and 15,
        // byte 15 is a continuation byte, so length goes back to 14 and the whole character is
        // left out.
        length = kMaxNameBytes;
        // Do not leave half a character at the end.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    pthread_setname_np(pthread_self(), std::string(name.substr(0, length)).c_str());
}

int32 setThreadPriority(pthread_t thread, int32 level)
{
    int policy = 0;
    sched_param parameters{};
    if (const int result = pthread_getschedparam(thread, &policy, &parameters); result != 0) return result;
    // Levels 0 and 1 change only the priority and keep the policy just read; level 2 also switches
    // to round-robin.
    switch (level)
    {
    case 0:
        parameters.sched_priority = 15;
        break;
    case 1:
        parameters.sched_priority = 31;
        break;
    case 2:
        policy = SCHED_RR;
        parameters.sched_priority = 35;
        break;
    default:
        break;
    }
    const int result = pthread_setschedparam(thread, policy, &parameters);
    // Priorities under SCHED_OTHER, or real-time classes without privileges, are
    // refused: the thread keeps its default priority.
    if (result == EINVAL || result == EPERM) return 0;
    return result;
}

} // namespace Quelmarsh::Threading::Platform
