/*
 * Settles a missing value by subtraction, a alone giving 1, before compareFVariants may
 * dereference both pointers.
 */
#include "media/model/attributevaluecompare.h"

#include "cm/cmvariant.h"

namespace Quelmarsh::QmMedia
{

int32 compareAttributeValues(const FVariant* a, const FVariant* b)
{
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return CmVariant::compareFVariants(*a, *b, false, 0);
}

} // namespace Quelmarsh::QmMedia
