#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
}

namespace Quelmarsh::QmMedia
{

// Three-way order of two attribute values, either of which may be missing: two
// missing values are equal, a missing one sorts first, and two values compare by
// kind first, then by value, an 8-bit text never equal to a UTF-16 one.
int32 compareAttributeValues(const FVariant* a, const FVariant* b);

} // namespace Quelmarsh::QmMedia
