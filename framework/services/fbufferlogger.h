#pragma once

#include "base/flock.h"
#include "cm/cmlinkedlist.h"
#include "framework/services/fdelegatinglogger.h"

namespace Quelmarsh
{

// Keeps the lines it writes itself, with their time stamps, until a next logger is
// attached with replay; the kept lines then go to it in arrival order and are let
// go. Every write, attach and replay runs under the logger's recursive lock, and the
// next logger is tested under it, so a line that arrives during an attach goes
// either into the replayed lines or straight to the new next logger, never neither
// and never both. With keepLocal a line reaches the next logger once and is kept too.
class FBufferLogger : public FDelegatingLogger
{
public:
    QM_DECLARE_CLASS(FBufferLogger, FDelegatingLogger)

    FBufferLogger();
    // Lets a write in progress on another thread finish; the kept lines go unreplayed.
    ~FBufferLogger() override;

    void write(int64 timestamp, const char8* text) override;
    void writeWide(int64 timestamp, const char16* text) override;
    void setNextLogger(ILogWriter* next, bool replay, bool keepLocal) override;

    int32 keptLineCount();

protected:
    void writeLocal(int64 timestamp, const char8* text) override;
    void dropKeptLines();

    Base::Thread::FLock lock{"FLock"};

private:
    CmLinkedList lines; // CmTimeStampString, oldest first
};

// The logger of the start-up phase: keeps every line until the log's real
// destination is attached. Buffering is switched on by its creator; attaching a next
// logger keeps it on, detaching (null) switches it off, so later local lines are
// dropped, and a detach with replay also drops the kept lines.
class FStartBufferLogger : public FBufferLogger
{
public:
    QM_DECLARE_CLASS(FStartBufferLogger, FBufferLogger)

    void setBuffering(bool on);
    void setNextLogger(ILogWriter* next, bool replay, bool keepLocal) override;

protected:
    void writeLocal(int64 timestamp, const char8* text) override;

private:
    bool buffering = false;
};

} // namespace Quelmarsh
