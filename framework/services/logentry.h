#pragma once

#include "base/ftypes.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>

namespace Quelmarsh
{

class ILogWriter;

// The process-wide log level that callers test before they format a line: above 3
// for trace lines, above 2 for informational extras, exactly 3 for some short forms.
// Starts at 2.
extern std::atomic<int32> gLogLevel;

// The longest line the entry points hand on, without its NUL; longer ones are cut.
constexpr std::size_t kLogLineLimit = 131071;

// Formats a line and hands it, with the host time of the call, to the writer's
// write. A null writer makes the call do nothing, not even format. The format is
// always the caller's own literal: outside text goes in through "%s".
// Lines are formatted into a buffer of the calling thread on the heap, so threads
// with small stacks may log.
void logPrintf(ILogWriter* writer, const char8* format, ...) __attribute__((format(printf, 2, 3)));
void logVPrintf(ILogWriter* writer, const char8* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

// logPrintf on the process-wide writer; nothing while none is installed.
void logGlobalPrintf(const char8* format, ...) __attribute__((format(printf, 1, 2)));

// Installs the process-wide writer and takes a reference to it. The first writer
// stays for the life of the process: later calls, and a null writer, change nothing.
// The reference is released at exit.
void setGlobalLogWriter(ILogWriter* writer);

// The process-wide writer, or null; no reference is added.
ILogWriter* globalLogWriter();

} // namespace Quelmarsh
