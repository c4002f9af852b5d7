/*
 * Decides whether two media stand for the same file, by pointer first and then by their stored
 * file paths.
 */
#include "media/model/medialist.h"

#include "media/model/variantvalues.h"

namespace Quelmarsh::QmMedia
{

bool sameMediumFile(IMedium* a, IMedium* b)
{
    // Two null media count as the same.
    if (a == b) return true;
    if (!a || !b) return false;
    IPath* pathA = attributesFilePath(a->getAttributes());
    IPath* pathB = attributesFilePath(b->getAttributes());
    return pathA && pathB && comparePaths(pathA, pathB) == 0;
}

} // namespace Quelmarsh::QmMedia
