#pragma once

#include "base/fstring.h"

namespace Quelmarsh::Exception
{

struct ExceptionReport
{
    int32 status = 0;
    String exceptionName;
    String callStack;
    String description;
};

// Describes the exception a process is handling.
class IExceptionDumper
{
public:
    virtual ~IExceptionDumper() = default;
    virtual ExceptionReport dump() = 0;
};

// Default dumper: this platform offers no exception report.
class ExceptionDumper : public IExceptionDumper
{
public:
    explicit ExceptionDumper(const String& text) : text(text) {}

    ExceptionReport dump() override;

private:
    String text;
};

} // namespace Quelmarsh::Exception
