/*
 * Copies or synchronises attribute sets entry by entry through IAttributes, carrying each entry's
 * flags along with its value. copyAttributes filters by flags and clones Cm objects, while
 * syncAttributes passes values on as it reads them and works in up to two passes chosen by the
 * mode bits. A null source or target makes either a no-op.
 */
#include "media/model/attributecopy.h"

#include "base/fobject.h"
#include "cm/cmobject.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::QmMedia
{

bool copyAttributesTo(IAttributes* source, IAttributes* target, bool all)
{
    copyAttributes(source, target, all ? 0 : uint32(IAttributes::kTransient));
    return true;
}

void copyAttributes(IAttributes* source, IAttributes* target, uint32 skipMask)
{
    if (!source || !target) return;
    const int32 total = source->count();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = source->getAt(i, flags, &value);
        if (!id || (flags & skipMask)) continue;
        if (CmObject* object = castToObject<CmObject>(value.getObject()))
        {
            FUnknown* copy = static_cast<FObject*>(object->clone());
            // The variant lets go of the source's object before it takes the clone, so the target
            // is never handed the original.
            value.clear();
            value.setObject(copy, false);
            // The target keeps the clone as its own copy, so its reference is not lost
            // on a target that shares objects.
            flags |= IAttributes::kStoreOwnedCopy;
        }
        target->set(id, value, flags);
    }
}

void syncAttributes(IAttributes* source, IAttributes* target, uint32 mode)
{
    if (!source || !target) return;
    // Runs backwards because remove may shift the entries behind the removed one, which a forward
    // loop would then skip.
    for (int32 i = target->count() - 1; i >= 0; --i)
    {
        uint32 flags = 0;
        FVariant current;
        const char8* id = target->getAt(i, flags, &current);
        if (!id) continue;
        FVariant wanted;
        if (source->get(id, wanted) == kResultOk)
        {
            uint32 sourceFlags = 0;
            source->getFlags(id, sourceFlags);
            if (mode & kSyncUpdateExisting) target->set(id, wanted, sourceFlags);
        }
        else if (mode & kSyncRemoveMissing)
        {
            target->remove(id);
        }
    }
    // A mode of 0x6 stops here: shared entries are updated and surplus ones removed, but nothing
    // new is added.
    if (!(mode & kSyncAddFromSource)) return;
    const int32 total = source->count();
    for (int32 i = 0; i < total; ++i)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = source->getAt(i, flags, &value);
        if (!id) continue;
        if (flags & IAttributes::kRemoved)
            target->remove(id);
        else
            target->set(id, value, flags);
    }
}

} // namespace Quelmarsh::QmMedia
