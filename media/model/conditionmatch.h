#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
}

namespace Quelmarsh::QmMedia
{

class IAttributes;

// Tests one filter condition against the attribute set of a medium, in memory, the
// way the database's filter queries test it: comparisons as numbers, containment and
// equality of texts without regard to case, prefix, suffix and whole-word tests of
// text values (equality for numbers). The id "*" tries every attribute of the set.
// The negation flag inverts the answer. Only reads the set.
bool conditionMatches(int32 conditionOperator, const char8* attributeId, const FVariant& value,
                      IAttributes* attributes, bool negated);

} // namespace Quelmarsh::QmMedia
