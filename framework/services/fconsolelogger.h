#pragma once

#include "framework/services/fdelegatinglogger.h"

namespace Quelmarsh
{

// Writes each line to standard output as "<time stamp>\t<text>\n" (the text cut at
// 131071 bytes with its stamp) and flushes.
class FConsoleLogger : public FDelegatingLogger
{
public:
    QM_DECLARE_CLASS(FConsoleLogger, FDelegatingLogger)

protected:
    void writeLocal(int64 timestamp, const char8* text) override;
};

// Drops every line it would write itself; lines still go to a next logger.
class FDebugLogger : public FDelegatingLogger
{
public:
    QM_DECLARE_CLASS(FDebugLogger, FDelegatingLogger)

protected:
    void writeLocal(int64, const char8*) override {}
};

} // namespace Quelmarsh
