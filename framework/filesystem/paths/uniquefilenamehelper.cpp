/*
 * Answers the naming rules' questions by joining base and extension into one name and testing it
 * beside the given path. Without a path nothing fits, so a search fails before it asks about
 * existence.
 */
#include "framework/filesystem/paths/uniquefilenamehelper.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"

namespace Quelmarsh
{

namespace
{
String joined(const String& base, const String& extension)
{
    String name(base);
    if (!extension.isEmpty())
    {
        name.append(u'.');
        name.append(extension);
    }
    // PathUnits::of reads the raw buffer as UTF-16, so the name must be wide.
    name.toWideString();
    return name;
}
} // namespace

bool UniqueFilenameHelper::exists(const String& base, const String& extension)
{
    if (!path || !fileSystem) return false;
    // The name is set on a copy, so probing leaves the caller's path unchanged.
    FNPath candidate(*path);
    candidate.setName(PathUnits::of(joined(base, extension)));
    const bool folderKind = (candidate.getKind() & ~kPathKindFlag) == kPathFolder || candidate.isPackage();
    return folderKind ? fileSystem->folderExists(&candidate) : fileSystem->exists(&candidate);
}

bool UniqueFilenameHelper::fits(const String& base, const String& extension)
{
    if (!path) return false;
    return path->getFolder().length() + joined(base, extension).length() < kMaxPathLength;
}

} // namespace Quelmarsh
