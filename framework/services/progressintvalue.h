#pragma once

#include "framework/services/intvalue.h"

namespace Quelmarsh
{

// An integer value that calls the process-wide progress callback after every
// setValue, whether the value changed or not, on the thread that set it. It answers
// the class record of its base, "UIntValue", so that it is stored as a plain
// integer value.
class ProgressIntValue : public Binding::IntValue
{
public:
    QM_DECLARE_CLASS(ProgressIntValue, Binding::IntValue)

    using IntValue::IntValue;

    // Copies value and range.
    ProgressIntValue* clone() const override { return new ProgressIntValue(*this); }
    void setValue(int32 value) override;

protected:
    ProgressIntValue(const ProgressIntValue& other) = default;
};

// A new progress value: range 0 to 1, value 0, one reference for the caller.
ProgressIntValue* createProgressValue();

} // namespace Quelmarsh
