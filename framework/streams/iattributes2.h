#pragma once

#include "framework/streams/iattributes.h"

namespace Quelmarsh
{

// The list of named values with its entries visible by position. Components call
// it through this slot order, so the order is fixed.
class IAttributes2 : public IAttributes
{
public:
    static constexpr FUID iid{0x1382126A, 0xFECA4871, 0x97D52A45, 0xB042AE99};

    virtual int32 countValues() = 0;
    // The name of the entry at the index, or null.
    virtual const char8* nameAt(int32 index) = 0;

protected:
    ~IAttributes2() = default;
};

} // namespace Quelmarsh
