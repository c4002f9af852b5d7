#include "base/stringobject.h"
#include "media/content/documents/attributeresolution.h"
#include "media/database/mediabase.h"
#include "media/model/iattributes.h"
#include "media/model/iuserattribute.h"
#include "media/service/varnholdaccess.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr uint32 kHiddenFlag = 0x01;
constexpr uint32 kRemovedFlag = 0x20;

// The user-attribute kind a value would give: integer, real, text, or 0.
int32 kindOfValue(const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return kUserInteger;
    case FVariant::kFloat:
        return kUserNumber;
    case FVariant::kString8:
    case FVariant::kString16:
        return kUserText;
    default:
        return 0;
    }
}

bool kindsMatch(int32 attributeKind, int32 valueKind)
{
    return attributeKind == valueKind || (attributeKind == kUserYesNo && valueKind == kUserInteger);
}

} // namespace

void MediaBase::registerAdHocAttributes(IAttributes* attributes)
{
    if (!attributes) return;
    VarnholdAccess access;
    if (!access.isActive()) return;
    const bool adHoc = access.getConfigFlag("VH_AD_HOC_ATTRIBUTES");
    const uint32 skipMask =
        access.getConfigFlag("VH_SHOW_HIDDEN_ATTRIBUTES") ? kRemovedFlag : (kRemovedFlag | kHiddenFlag);

    // The registry's lock cannot be raised from shared to exclusive: the first
    // attribute that needs registering swaps the guards, and as another thread may
    // have registered it in between, the registry is asked again under the new one.
    std::unique_ptr<IVarnholdPrivate::IGuard> guard = access.getAttributeGuard(false);
    bool writing = false;
    for (int32 index = 0, count = attributes->count(); index < count; ++index)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = attributes->getAt(index, flags, &value);
        if (!id || (flags & skipMask) != 0) continue;
        // Only ids that may become a column of the media table.
        if (!isNewAttributeKey(id) || access.lookupAttributeRecord(id)) continue;
        if (!writing)
        {
            guard.reset();
            guard = access.getAttributeGuard(true);
            writing = true;
            if (access.lookupAttributeRecord(id)) continue;
        }

        const int32 kind = kindOfValue(value);
        if (IPtr<IUserAttribute> existing = access.getUserAttribute(id))
        {
            // The model's user attributes keep the kind they were made with.
            if (!existing->isRemoved() && kindsMatch(existing->getType(), kind))
                access.addUserAttributeToDatabase(existing);
            continue;
        }
        if (std::strchr(id, ' ')) continue;

        auto idText = owned(new StringObject);
        idText->setText8(id);
        auto nameText = owned(new StringObject);
        UserAttributeDescription description{nameText.get(), idText.get(), 0, 0};
        const bool userId = access.parseUserAttributeId(id, &description);
        if (!userId && !adHoc) continue;
        if (!userId)
        {
            description.kind = kind;
            if (nameText->isEmpty()) nameText->setText8(id);
            description.displayName = nameText.get();
            description.id = idText.get();
            if (kind == kUserNumber) description.precision = 2;
        }
        IPtr<IUserAttribute> made = owned(access.makeUserAttribute(description));
        if (!made) continue;
        if (!userId) made->setMark1(true);
        access.addUserAttributeToDatabase(made);
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
