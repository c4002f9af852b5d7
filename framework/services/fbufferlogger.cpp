/*
 * Collects time-stamped log lines in a list and passes them on, oldest first, to a logger attached
 * with replay. Writes and attachments run under one lock, so the list and the choice of
 * destination change together. The start-up variant adds a switch in front of the list, turned by
 * attaching and detaching.
 */
#include "framework/services/fbufferlogger.h"

#include "framework/services/cmtimestampstring.h"

namespace Quelmarsh
{

using Base::Thread::FGuard;

FBufferLogger::FBufferLogger()
{
    lines.setOwnership(CmContainer::kOwned);
}

FBufferLogger::~FBufferLogger()
{
    FGuard guard(lock);
}

void FBufferLogger::write(int64 timestamp, const char8* text)
{
    FGuard guard(lock);
    FDelegatingLogger::write(timestamp, text);
}

void FBufferLogger::writeWide(int64 timestamp, const char16* text)
{
    FGuard guard(lock);
    FDelegatingLogger::writeWide(timestamp, text);
}

void FBufferLogger::writeLocal(int64 timestamp, const char8* text)
{
    FGuard guard(lock);
    // The list owns the line from here on, so removeAll releases it.
    lines.addLast(new CmTimeStampString(text, timestamp));
}

void FBufferLogger::setNextLogger(ILogWriter* next, bool replay, bool keepLocal)
{
    FGuard guard(lock);
    FDelegatingLogger::setNextLogger(next, replay, keepLocal);
    ILogWriter* attached = nextLogger();
    // Without replay the kept lines stay in the list.
    if (!replay || !attached) return;
    // Oldest first, each taken out before it is written.
    while (CmObject* taken = lines.removeFirst())
    {
        // The cast holds because writeLocal adds nothing else.
        auto* line = static_cast<CmTimeStampString*>(taken);
        attached->write(line->getTimeStamp(), line->text8());
        line->release();
    }
}

int32 FBufferLogger::keptLineCount()
{
    FGuard guard(lock);
    return lines.getCount();
}

void FBufferLogger::dropKeptLines()
{
    FGuard guard(lock);
    lines.removeAll();
}

void FStartBufferLogger::setBuffering(bool on)
{
    FGuard guard(lock);
    buffering = on;
}

void FStartBufferLogger::writeLocal(int64 timestamp, const char8* text)
{
    FGuard guard(lock);
    if (buffering) FBufferLogger::writeLocal(timestamp, text);
}

void FStartBufferLogger::setNextLogger(ILogWriter* next, bool replay, bool keepLocal)
{
    FGuard guard(lock);
    buffering = next != nullptr;
    FBufferLogger::setNextLogger(next, replay, keepLocal);
    // With no logger attached, the base call has left the lines in the list.
    if (!buffering && replay) dropKeptLines();
}

} // namespace Quelmarsh
