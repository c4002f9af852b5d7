#include "media/model/mediumimp.h"

#include "framework/filesystem/paths/ipath.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::QmMedia
{

MediumImp::~MediumImp()
{
    if (attributes) attributes->release();
}

void MediumImp::storeFilePath(IAttributes& set, IPath2* path, uint32 flags)
{
    if (!path) return;
    // The variant owns one reference: a set that copies adds one for itself, a set
    // that shares takes one, and the variant gives its own back either way.
    path->addRef();
    FVariant value(static_cast<FUnknown*>(path), true);
    set.set("FilePath", value, flags);
}

} // namespace Quelmarsh::QmMedia
