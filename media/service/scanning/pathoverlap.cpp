/*
 * Tells whether two paths are the same or one contains the other, judged by their full texts. The
 * IPath versions fetch both texts into fixed buffers on the stack and leave the decision to
 * isPathTextBelow().
 */
#include "media/service/scanning/pathoverlap.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/ipath.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

using PathText = char16[IPath::kPathBufferUnits];

bool fullText(IPath* path, PathText& text)
{
    // Terminated first, so that a null path leaves an empty text instead of an uninitialised
    // buffer.
    text[0] = 0;
    return path && path->getFullText(text) == kResultOk;
}

bool sameUnit(char16 a, char16 b)
{
    return a == b || ConstString::toLower16(a) == ConstString::toLower16(b);
}

} // namespace

bool isPathTextBelow(const char16* path, const char16* folder)
{
    if (!path || !folder || !folder[0]) return false;
    int32 length = 0;
    for (; folder[length]; ++length)
        if (!path[length] || !sameUnit(path[length], folder[length])) return false;
    // The path is at least as long as the folder; it must be longer.
    if (!path[length]) return false;
    // The folder's own last slash has to count as well: for "/" and "/x" the prefix is one unit
    // long and path[1] is 'x', not a slash.
    return folder[length - 1] == u'/' || path[length] == u'/';
}

bool isPathBelow(IPath* path, IPath* folder)
{
    PathText pathText, folderText;
    if (!fullText(path, pathText) || !fullText(folder, folderText)) return false;
    return isPathTextBelow(pathText, folderText);
}

bool pathsOverlap(IPath* a, IPath* b)
{
    if (!a || !b) return false;
    PathText first, second;
    fullText(a, first);
    fullText(b, second);
    return comparePathText(first, second, -1, false) == 0 || isPathTextBelow(first, second) ||
           isPathTextBelow(second, first);
}

} // namespace Quelmarsh::QmMedia::MediaService
