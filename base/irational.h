#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A fraction of two signed 64-bit integers.
class IRational : public FUnknown
{
public:
    static constexpr FUID iid{0x94F7B7B9, 0x6A4B4DC6, 0xBB2BEF48, 0x7D9EEF7D};

    virtual void set(int64 numerator, int64 denominator) = 0;
    virtual int64 getNumerator() const = 0;
    virtual int64 getDenominator() const = 0;

protected:
    ~IRational() = default;
};

} // namespace Quelmarsh
