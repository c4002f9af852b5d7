#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FAttributes;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::MediaIO
{

// A path in the XML forms of the change lists: its full UTF-16 text under one key and
// its kind (0 file, 1 folder, 2 link) under another. Nothing is stored for null.
void storeXmlPath(FAttributes& entry, const char8* textKey, const char8* kindKey, IPath* path);
// A new native path (one reference, the caller's) from the text and its kind (0 when
// the kind is missing); null without the text.
IPath* restoreXmlPath(FAttributes& entry, const char8* textKey, const char8* kindKey);

} // namespace Quelmarsh::MediaIO
