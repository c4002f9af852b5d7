#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The native form of the medium's "FilePath", or null.
inline IPtr<FNPath> nativeMediumPath(IMedium* medium)
{
    IPath* path = getMediumPath(medium);
    FNPath* native = nullptr;
    if (path) FNPath::fromInterface(native, owned(queryInterfaceOf<IPath2>(path)).get());
    return owned(native);
}

} // namespace Quelmarsh::QmMedia::MediaService
