#pragma once

#include "base/funknownimpl.h"
#include "base/irational.h"

namespace Quelmarsh::TestHost
{

// A host's own fraction object, as the module's readers ask the host for one.
class HostRational final : public FUnknownImpl::ImplementsImpl<IRational>
{
public:
    void set(int64 newNumerator, int64 newDenominator) override
    {
        numerator = newNumerator;
        denominator = newDenominator;
    }
    int64 getNumerator() const override { return numerator; }
    int64 getDenominator() const override { return denominator; }

private:
    int64 numerator = 0;
    int64 denominator = 1;
};

} // namespace Quelmarsh::TestHost
