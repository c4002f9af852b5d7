#include "framework/services/loglinebuffer.h"

#include "framework/services/logentry.h"

namespace Quelmarsh
{

namespace
{

// Plain values, so they stay readable after the thread's destructors ran: objects
// torn down at exit still log, and then each line gets a buffer of its own.
thread_local char8* threadBuffer = nullptr;
thread_local bool threadBufferInUse = false;
thread_local bool threadBufferGone = false;

struct ThreadBufferRelease
{
    ~ThreadBufferRelease()
    {
        delete[] threadBuffer;
        threadBuffer = nullptr;
        threadBufferGone = true;
    }
};
thread_local ThreadBufferRelease threadBufferRelease;

} // namespace

std::size_t LogLineBuffer::size()
{
    return kLogLineLimit + 1;
}

LogLineBuffer::LogLineBuffer()
{
    if (!threadBufferInUse && !threadBufferGone)
    {
        if (!threadBuffer)
        {
            static_cast<void>(threadBufferRelease); // made with the buffer, so it frees it
            threadBuffer = new char8[size()];
        }
        line = threadBuffer;
        threadBufferInUse = true;
        owner = true;
    }
    else
    {
        nested = std::make_unique<char8[]>(size());
        line = nested.get();
    }
}

LogLineBuffer::~LogLineBuffer()
{
    if (owner) threadBufferInUse = false;
}

} // namespace Quelmarsh
