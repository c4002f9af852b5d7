#pragma once

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "framework/services/ilogwriter.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Hands the native change monitor's 8-bit lines to another writer stamped with the
// current host time: the monitor writes its lines with time 0. UTF-16 lines and a
// next writer are not taken.
class TimeStampDelegateLog8 final : public FUnknownImpl::ImplementsImpl<ILogWriter>
{
public:
    explicit TimeStampDelegateLog8(ILogWriter* target) : target(target) {}

    void write(int64 timestamp, const char8* line) override;
    void writeWide(int64 /*timestamp*/, const char16* /*line*/) override {}
    void setNextLogger(ILogWriter* /*next*/, bool /*replay*/, bool /*keepLocal*/) override {}

private:
    IPtr<ILogWriter> target;
};

} // namespace Quelmarsh::QmMedia::MediaService
