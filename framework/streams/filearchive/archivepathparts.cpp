/*
 * Splits a path's text at each '/' into the names that tree lookups walk, one per level.
 */
#include "framework/streams/filearchive/archivepathparts.h"

#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh::ArchivePathParts
{

std::vector<String> of(const FPath& path)
{
    String text;
    path.getText(text);
    text.toWideString();
    const char16* units = PathUnits::of(text);
    std::vector<String> parts;
    int32 start = 0;
    const int32 length = text.length();
    // The extra step at i == length closes the last part; a part of no units is dropped, so
    // "/a//b" gives "a" and "b".
    for (int32 i = 0; i <= length; ++i)
    {
        if (i < length && units[i] != u'/') continue;
        if (i > start) parts.emplace_back(units + start, i - start);
        start = i + 1;
    }
    return parts;
}

} // namespace Quelmarsh::ArchivePathParts
