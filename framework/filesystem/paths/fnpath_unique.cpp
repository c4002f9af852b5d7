/*
 * Gives the path a name that is free beside it. The name is split into base and extension, the
 * algorithm works on them through a helper tied to this path and the native file system, and the
 * extension is joined to the answer again.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/paths/uniquefilenamehelper.h"
#include "framework/services/translatedstring.h"

namespace Quelmarsh
{

int32 FNPath::makeUniqueName(IUniqueFilenameAlgorithm* algorithm)
{
    // Without a translation (or a translator) the English text stands: the name must
    // not stay empty.
    static constexpr char16 kUntitledKey[] = u"Untitled";
    static const TranslatedString kUntitled(kUntitledKey);
    if (name.isEmpty())
    {
        const char16* untitled = kUntitled.get();
        setName(untitled && *untitled ? untitled : kUntitledKey);
    }

    String base;
    getNameWithoutExtension(base, false);
    String extension;
    // getExtension refuses an extension that does not fit a defined type; the text after the last
    // dot is then taken, or it would be lost with the cut base.
    if (!getExtension(extension))
    {
        const int32 index = extensionIndex(false);
        extension.assign(u"");
        if (index > 0) name.extract(extension, index);
    }
    // A name such as ".txt" has an empty base and continues as "file".
    if (base.isEmpty()) base.assign(u"file");

    UniqueFilenameAlgorithm doubling(true);
    UniqueFilenameHelper helper(this, FNFileSystem::instance());
    String result;
    const bool found = (algorithm ? *algorithm : doubling).makeUniqueName(helper, base, extension, result);
    if (!extension.isEmpty())
    {
        result.append(u'.');
        result.append(extension);
    }
    result.toWideString();
    setName(PathUnits::of(result));
    return found ? 1 : 0;
}

} // namespace Quelmarsh
