#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia
{

class IAttributeRecord;

// Where a serializer finds the attribute records of the ids it meets; the owner of
// the serializer hands it one (the server answers from its attribute registry).
class IVarnholdAttributeRecords : public FUnknown
{
public:
    static constexpr FUID iid{0x131BFDB3, 0x6D4F4F39, 0x93380A07, 0x2023F0DE};

    // The record of the id without an added reference, or null.
    virtual IAttributeRecord* provideAttributeRecord(const char8* attributeId) = 0;

protected:
    ~IVarnholdAttributeRecords() = default;
};

} // namespace Quelmarsh::QmMedia
