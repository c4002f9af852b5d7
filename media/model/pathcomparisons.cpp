// The path orders of media and path lists.
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// A new native path of the medium's "FilePath" for the caller to release, or null.
FNPath* nativeMediumPath(IMedium* medium)
{
    IPath* path = getMediumPath(medium);
    IPath2* full = path ? queryInterfaceOf<IPath2>(path) : nullptr;
    FNPath* native = nullptr;
    if (full)
    {
        FNPath::fromInterface(native, full);
        full->release();
    }
    return native;
}

} // namespace

int32 compareMediaPaths(IMedium* a, IMedium* b)
{
    FNPath* first = nativeMediumPath(a);
    FNPath* second = nativeMediumPath(b);
    const int32 order = FPath::compare(first, second, false);
    if (first) first->release();
    if (second) second->release();
    return order;
}

} // namespace Quelmarsh::QmMedia
