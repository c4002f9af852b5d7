/*
 * Hands out the embedded face as the object's counted interface.
 */
#include "media/model/encodedstring.h"

namespace Quelmarsh::Zentrome
{

tresult EncodedString::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IStringResult::iid || interfaceId == FUnknown::iid)
    {
        // The face's release calls the owner's, so this reference is balanced there.
        addRef();
        *object = static_cast<IStringResult*>(&face);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace Quelmarsh::Zentrome
