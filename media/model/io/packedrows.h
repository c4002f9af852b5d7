#pragma once

#include "base/ftypes.h"

#include <vector>

namespace Quelmarsh
{
class FMemoryStream;
}

namespace Quelmarsh::QmMedia
{
class IAttributeRecord;
class IAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaIO
{

namespace MediumSerializer
{
class IMediumWriteAccessor;
class MemoryStream;
} // namespace MediumSerializer

// A result row sent compactly: its values as records of int64 column (an index into
// the list's "RawColumns"), int32 type (0 text, 1 integer, 2 yes/no, 3 real number,
// 6 raw text), int64 entry flags and the payload (texts counted, integers and yes/no
// as int64, real numbers as double).

// A new stream (one reference, the caller's) with the row's records, or null when the
// row has no value.
MediumSerializer::MemoryStream* packRawRow(MediumSerializer::IMediumWriteAccessor& cursor);

// Sets the records of the stream, from its position on, into the set under their
// columns' attribute ids. Stops with false at a damaged record, at a column outside
// the list or without a record, or at an unknown type; what was set before stays.
bool unpackRawData(FMemoryStream& stream, QmMedia::IAttributes& set,
                   const std::vector<QmMedia::IAttributeRecord*>& columns);

} // namespace Quelmarsh::MediaIO
