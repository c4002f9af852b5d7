#include "client/facade/normalisedpathtext.h"
#include "client/facade/pathtext.h"
#include "client/facade/varn.h"

#include "framework/filesystem/paths/ipath.h"

// The browse questions, answered from the facade's own browse states: the never-show
// and never-hide lists stay in the host's process.

namespace Quelmarsh::Obrinet
{
namespace
{

IPtr<IPath2> fullPathOf(IPath* path)
{
    return owned(queryInterfaceOf<IPath2>(path));
}

} // namespace

void Varn::neverShow(IPath* path)
{
    log("Varn::neverShow %s\n", pathTextOf(path).c_str());
    if (IPtr<FNPath> native = nativeCopyOf(path)) browseStates->neverShow(native.take());
}

void Varn::neverHide(IPath* path)
{
    log("Varn::neverHide %s\n", pathTextOf(path).c_str());
    if (IPtr<FNPath> native = nativeCopyOf(path)) browseStates->neverHide(native.take());
}

bool Varn::isBrowseable(IPath* path, uint32 flags)
{
    IPtr<IPath2> full = fullPathOf(path);
    return full && browseStates->isBrowsable(full.get(), int32(flags));
}

bool Varn::supportsScanning(IPath* path)
{
    IPtr<IPath2> full = fullPathOf(path);
    return full && browseStates->supportsScanningPath(full.get());
}

} // namespace Quelmarsh::Obrinet
