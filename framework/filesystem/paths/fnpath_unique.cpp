#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/paths/uniquefilenamehelper.h"
#include "framework/services/translatedstring.h"

namespace Quelmarsh
{

int32 FNPath::makeUniqueName(IUniqueFilenameAlgorithm* algorithm)
{
    static constexpr TranslatedString kUntitled(u"Untitled");
    if (name.isEmpty()) setName(kUntitled.get());

    String base;
    getNameWithoutExtension(base, false);
    String extension;
    if (!getExtension(extension))
    {
        const int32 index = extensionIndex(false);
        extension.assign(u"");
        if (index > 0) name.extract(extension, index);
    }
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
