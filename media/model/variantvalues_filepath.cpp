#include "media/model/variantvalues.h"

#include "base/fvariant.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/iattributes.h"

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

} // namespace Quelmarsh::QmMedia
