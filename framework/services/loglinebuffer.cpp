#include "framework/services/loglinebuffer.h"

#include "framework/services/logentry.h"

namespace Quelmarsh
{

namespace
{

thread_local std::unique_ptr<char8[]> threadBuffer;
thread_local bool threadBufferInUse = false;

} // namespace

std::size_t LogLineBuffer::size()
{
    return kLogLineLimit + 1;
}

LogLineBuffer::LogLineBuffer()
{
    if (!threadBufferInUse)
    {
        if (!threadBuffer) threadBuffer = std::make_unique<char8[]>(size());
        line = threadBuffer.get();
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
