#include "framework/services/logentry.h"

#include "base/hosttime.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/loglinebuffer.h"

#include <cstdio>

namespace Quelmarsh
{

std::atomic<int32> gLogLevel{2};

namespace
{

// Releases the process-wide writer at exit. Built during static initialisation, so it
// goes after every singleton made later, which may still log while it is torn down.
class GlobalWriterSlot
{
public:
    ~GlobalWriterSlot()
    {
        if (ILogWriter* writer = installed.exchange(nullptr, std::memory_order_acq_rel)) writer->release();
    }
    std::atomic<ILogWriter*> installed{nullptr};
};

GlobalWriterSlot globalSlot;

} // namespace

void logVPrintf(ILogWriter* writer, const char8* format, va_list arguments)
{
    if (!writer || !format) return;
    const int64 timestamp = int64(getHostTimeNanos());
    LogLineBuffer buffer;
    // vsnprintf cuts a longer line to kLogLineLimit bytes and its NUL.
    if (std::vsnprintf(buffer.text(), LogLineBuffer::size(), format, arguments) < 0) buffer.text()[0] = '\0';
    writer->write(timestamp, buffer.text());
}

void logPrintf(ILogWriter* writer, const char8* format, ...)
{
    if (!writer) return;
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(writer, format, arguments);
    va_end(arguments);
}

void logGlobalPrintf(const char8* format, ...)
{
    ILogWriter* writer = globalLogWriter();
    if (!writer) return;
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(writer, format, arguments);
    va_end(arguments);
}

void setGlobalLogWriter(ILogWriter* writer)
{
    if (!writer) return;
    ILogWriter* none = nullptr;
    writer->addRef();
    if (!globalSlot.installed.compare_exchange_strong(none, writer, std::memory_order_acq_rel))
        writer->release(); // the first writer stays
}

ILogWriter* globalLogWriter()
{
    return globalSlot.installed.load(std::memory_order_acquire);
}

} // namespace Quelmarsh
