/*
 * Decides whether two interface pointers mean the same object, and orders Cm objects. Both methods
 * first try to cast to CmObject; isEqual falls back to comparing FUnknown pointers, while compare
 * has no fallback and refuses. The one instance is created on the first call of instance().
 */
#include "framework/services/ucomparer.h"

#include "cm/cmobject.h"

namespace Quelmarsh
{
namespace
{

// The FUnknown identity of an object, or null; the query's reference is given back
// at once (the caller's own keeps the object alive).
FUnknown* identityOf(FUnknown* object)
{
    FUnknown* identity = queryInterfaceOf<FUnknown>(object);
    if (identity) identity->release();
    return identity;
}

} // namespace

UComparer& UComparer::instance()
{
    static UComparer comparer;
    return comparer;
}

tresult UComparer::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == FUnknown::iid || interfaceId == IComparer::iid)
    {
        *object = static_cast<IComparer*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

int32 UComparer::isEqual(FUnknown* a, FUnknown* b)
{
    const CmObject* objectA = castToObject<CmObject>(a);
    const CmObject* objectB = castToObject<CmObject>(b);
    // 0 means the same object and 1 a different one. A Cm object paired with a foreign one goes on
    // to the identity check.
    if (objectA && objectB) return objectA == objectB ? 0 : 1;
    FUnknown* identityA = identityOf(a);
    FUnknown* identityB = identityOf(b);
    if (!identityB) return identityA ? 1 : 0;
    return identityA == identityB ? 0 : 1;
}

int32 UComparer::compare(FUnknown* a, FUnknown* b, int32* result)
{
    const CmObject* objectA = castToObject<CmObject>(a);
    const CmObject* objectB = castToObject<CmObject>(b);
    if (!result || !objectA || !objectB) return kInvalidArgument;
    *result = objectA->compare(objectB);
    return kResultOk;
}

} // namespace Quelmarsh
