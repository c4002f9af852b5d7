// The path orders of media and path lists.
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"
#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia
{

namespace
{

using PathText = char16[IPath::kPathBufferUnits];

// Failure must leave an empty text, because containsPath reuses one buffer and would otherwise
// compare the previous element's text again.
void fullTextOf(IPath* path, PathText& text)
{
    if (!path || path->getFullText(text) != kResultOk) text[0] = 0;
}

// A new native path of the medium's "FilePath" for the caller to release, or null.
FNPath* nativeMediumPath(IMedium* medium)
{
    IPath* path = getMediumPath(medium);
    IPath2* full = path ? queryInterfaceOf<IPath2>(path) : nullptr;
    FNPath* native = nullptr;
    if (full)
    {
        // The native path is made from the queried interface, whose own reference is then given
        // back; the caller releases only the native path.
        FNPath::fromInterface(native, full);
        full->release();
    }
    return native;
}

} // namespace

// A null path, or one whose text cannot be read, takes part as an empty text.
int32 comparePaths(IPath* a, IPath* b)
{
    PathText first = {};
    PathText second = {};
    fullTextOf(a, first);
    fullTextOf(b, second);
    return comparePathText(first, second, -1, false);
}

bool containsPath(ITList<IPath>* list, IPath* path)
{
    if (!list || !path) return false;
    // The list's own search comes first; texts are read only when it finds nothing, to catch
    // another object with the same path.
    if (list->indexOf(path) >= 0) return true;
    PathText wanted = {};
    fullTextOf(path, wanted);
    PathText text = {};
    for (int32 i = 0; i < list->size(); ++i)
    {
        IPath* element = list->at(i);
        // A null element would read as an empty text and so match a wanted path that has no text.
        if (!element) continue;
        fullTextOf(element, text);
        if (ConstString::strcmp16(text, wanted) == 0) return true;
    }
    return false;
}

int32 compareMediaPaths(IMedium* a, IMedium* b)
{
    FNPath* first = nativeMediumPath(a);
    FNPath* second = nativeMediumPath(b);
    // Either side may be null here, when a medium has no usable path; both temporary paths are
    // released after the comparison.
    const int32 order = FPath::compare(first, second, false);
    if (first) first->release();
    if (second) second->release();
    return order;
}

} // namespace Quelmarsh::QmMedia
