/*
 * Walks a content folder recursively and adds a copy of each accepted file path to the caller's
 * list. Subfolders are entered by name prefix, and the update folder applies a stricter filter to
 * its files.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// Folders searched below a content folder begin so.
constexpr const char16* kContentSubFolderPrefix = u"Qyx Sound";
// The update folder, which yields only picture packs unless every file is accepted.
constexpr const char16* kUpdatesFolderName = u"Qyx Sound Updates";
constexpr const char16* kPicturePackPrefix = u"PIC_ZOR";

bool beginsWith(const String& name, const char16* prefix)
{
    return name.startsWith(String(prefix));
}

} // namespace

void ContentManager::collectContentFiles(FPath* folder, CmContainer& files)
{
    FNFileSystem* system = FNFileSystem::instance();
    // Without a folder, a file system or an iterator the list stays as it was.
    FFileIterator* items = folder && system ? system->createIterator(folder, false, false) : nullptr;
    if (!items) return;
    // Worked out anew for each folder. The update folder's name itself begins with the subfolder
    // prefix, so the recursion enters it, and its filter covers the files directly in it, not
    // those of a folder nested inside.
    const bool updatesFolder = folder->getName().compare(String(kUpdatesFolderName)) == 0;
    while (FPath* item = items->next())
    {
        auto* entry = dynamic_cast<FNPath*>(item);
        if (!entry) continue;
        if (entry->isFolder())
        {
            if (beginsWith(entry->getName(), kContentSubFolderPrefix)) collectContentFiles(entry, files);
            continue;
        }
        if (!entry->isFile() && !entry->isLink()) continue;
        // In the update folder "PIC_ZOR1" is taken and "Strings" is passed over, unless all files
        // are accepted.
        if (gAcceptAllContentFiles || !updatesFolder || beginsWith(entry->getName(), kPicturePackPrefix))
            files.add(entry->clone());
    }
    items->release();
}

} // namespace Quelmarsh::QmMedia
