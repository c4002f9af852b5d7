// Paths remembered by name in the process-wide settings pool.
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"

namespace Quelmarsh
{

void FNPath::storeDefaultPath(const char8* key) const
{
    if (!key || !*key || !gDefaultPool) return;
    FDefaults* group = gDefaultPool->getDefaults(kDefaultPathsGroup, 0, true);
    String text;
    getText(text);
    text.toWideString();
    if (group) group->setString16(key, text.isEmpty() ? u"" : text.text16());
}

bool FNPath::loadDefaultPath(const char8* key)
{
    if (!key || !*key || !gDefaultPool) return false;
    // Loading asks with false where storing asks with true; a null group is treated like a missing
    // text.
    FDefaults* group = gDefaultPool->getDefaults(kDefaultPathsGroup, 0, false);
    const char16* text = group ? group->getString16(key) : nullptr;
    if (!text) return false;
    // Kind 0 serves just the temporary path, since the kind is not among the fields taken below.
    // The new path holds one reference for this method, which release gives back after the fields
    // are copied.
    FNPath* stored = fromNativePath(text, 0);
    name = stored->name;
    cachedSize = stored->cachedSize;
    fileType.assign(stored->fileType);
    folder = stored->folder;
    stored->release();
    return true;
}

} // namespace Quelmarsh
