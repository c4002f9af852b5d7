#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <memory>

namespace Quelmarsh
{

// The calling thread's buffer for one log line, on the heap so that threads with
// small stacks may log: kLogLineLimit bytes and a NUL. The thread's buffer is made
// on its first line and reused; a line formatted while the thread's buffer is in use
// (a writer that logs from inside write) gets a buffer of its own, so the line being
// handed on stays intact.
class LogLineBuffer
{
public:
    LogLineBuffer();
    ~LogLineBuffer();
    LogLineBuffer(const LogLineBuffer&) = delete;
    LogLineBuffer& operator=(const LogLineBuffer&) = delete;

    char8* text() const { return line; }
    static std::size_t size();

private:
    std::unique_ptr<char8[]> nested;
    char8* line = nullptr;
    bool owner = false;
};

} // namespace Quelmarsh
