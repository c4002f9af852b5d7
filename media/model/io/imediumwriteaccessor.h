#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::MediaIO::MediumSerializer
{

// The cursor over one result row that the database hands to the row packer: it
// walks the row's non-empty values, and the packer asks each for its column, type,
// entry flags and value.
class IMediumWriteAccessor
{
public:
    virtual ~IMediumWriteAccessor() = default;

    // True when there is no current value.
    virtual bool atEnd() = 0;
    // Moves to the next non-empty value; answers atEnd.
    virtual bool next() = 0;
    // An index into the column list that the row's list carries as "RawColumns".
    virtual int64 columnIndex() = 0;
    virtual const char8* attributeId() = 0;
    // 0 text, 1 integer, 2 yes/no, 3 real number, 6 object in raw text form.
    virtual int32 attributeType() = 0;
    virtual int64 flags() = 0;
    // UTF-8 text and its byte count.
    virtual const char8* textValue(int32& byteCount) = 0;
    virtual int64 integerValue() = 0;
    virtual bool boolValue() = 0;
    virtual double realValue() = 0;
};

} // namespace Quelmarsh::MediaIO::MediumSerializer
