#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IAttributeRecord;

// The raw text of a value as filters and the database's filter queries compare it: the
// value's own text read back through the record's value converter and written again,
// so the yes/no text "Yes" gives "1" and the root key "C#/Db" gives "1". A value
// without a text form is shown by the value converter instead. False when the record
// has no value converter, the value is empty or its text does not read back.
// 8-bit text in the result is UTF-8, as the converters write it. The id is not used.
bool rawValueText(IAttributeRecord* record, const char8* attributeId, const FVariant& value, IString* result);

} // namespace Quelmarsh::QmMedia
