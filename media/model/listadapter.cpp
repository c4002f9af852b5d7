/*
 * Tells whether two paths have equal full texts.
 */
#include "media/model/listadapter.h"

#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh::QmMedia
{

bool samePathText(IPath* a, IPath* b)
{
    // Two nulls are equal here, so the next check only meets a null beside a real path.
    if (a == b) return true;
    if (!a || !b) return false;
    char16 textA[IPath::kPathBufferUnits] = {};
    char16 textB[IPath::kPathBufferUnits] = {};
    a->getFullText(textA);
    b->getFullText(textB);
    return comparePathText(textA, textB, -1, false) == 0;
}

} // namespace Quelmarsh::QmMedia
