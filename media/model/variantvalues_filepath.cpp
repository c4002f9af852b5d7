#include "media/model/variantvalues.h"

#include "base/fvariant.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"

namespace Quelmarsh::QmMedia
{

IPath* attributesFilePath(IAttributes* attributes)
{
    if (!attributes) return nullptr;
    FVariant value;
    if (attributes->get("FilePath", value) != kResultOk) return nullptr;
    IPath* path = queryInterfaceOf<IPath>(value.getObject());
    // The set keeps the path alive; the caller gets no reference.
    if (path) path->release();
    return path;
}

IPath* getMediumPath(IMedium* medium)
{
    return medium ? attributesFilePath(medium->getAttributes()) : nullptr;
}

bool setMediumFilePath(IMedium* medium, IPath* path)
{
    IAttributes* attributes = medium && path ? medium->getAttributes() : nullptr;
    if (!attributes) return false;
    constexpr uint32 kFilePathFlags = 10;
    // The variant owns one reference, which it gives back whether the set copies the
    // object or shares it.
    path->addRef();
    const FVariant value(static_cast<FUnknown*>(path), true);
    return attributes->set("FilePath", value, kFilePathFlags) == kResultOk;
}

} // namespace Quelmarsh::QmMedia
