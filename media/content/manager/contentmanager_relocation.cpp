/*
 * Brings back a library whose archive was moved. relocateLibrary checks that the candidate archive
 * is the missing library, deletes the symbolic links that still lead to the old archive, puts a
 * link to the new one into a folder for user content and moves the library from the missing ones
 * to the available ones. deleteLinksTo, linkInto and userContentFolderForLinks do the work on
 * disk. The identity of the candidate and a possible place for the link are settled before old
 * links are deleted.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/manager/contentfilter.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/contentroots.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{

// The symbolic link's target as a full native text; empty when it cannot be read.
std::string resolvedLinkText(FNFileSystem& files, FNPath& link)
{
    std::string target;
    if (!files.readSymbolicLink(&link, target) || target.empty()) return {};
    std::filesystem::path stored(target);
    // A relative target counts from the folder of the link: for a link /a/b/x to ../c/y this gives
    // /a/b/../c/y, which the next step shortens to /a/c/y.
    if (!stored.is_absolute()) stored = std::filesystem::path(link.nativeText()).parent_path() / stored;
    // Normalised as text alone, without asking the disk, so it also works when the archive is no
    // longer there.
    return stored.lexically_normal().string();
}

// A symbolic link named like the archive file, in the folder, to the archive.
bool linkInto(FNFileSystem& files, const FNPath& folder, const Content& content)
{
    IPtr<FNPath> link = owned(static_cast<FNPath*>(folder.clone()));
    String name(content.getPath()->getName());
    name.toWideString();
    link->appendName(name.text16(), kPathFile);
    return files.createSymbolicLink(content.getPath(), link);
}

} // namespace

void ContentManager::setRelocationFolders(const CmContainer* folders)
{
    // A null list leaves the setting empty, and entries other than FNPath are dropped. Clones are
    // kept, so later changes to the caller's paths have no effect here.
    gRelocationFolders.removeAll();
    for (int32 i = 0; folders && i < folders->getCount(); ++i)
        if (auto* folder = dynamic_cast<FNPath*>(folders->at(i))) gRelocationFolders.add(folder->clone());
}

void ContentManager::deleteLinksTo(FNPath* folder, const FPath& archive)
{
    FNFileSystem* files = FNFileSystem::instance();
    FFileIterator* items = folder && files ? files->createIterator(folder, false, true) : nullptr;
    if (!items) return;
    // Only a link that leads to the archive goes; whatever its name, nothing else is
    // touched.
    std::vector<IPtr<FNPath>> doomed;
    // Links are collected first and removed once the iterator is released, so the folder does not
    // change while it is being listed.
    while (FPath* item = items->next())
    {
        auto* entry = dynamic_cast<FNPath*>(item);
        if (!entry || !files->isSymbolicLink(entry)) continue;
        const std::string target = resolvedLinkText(*files, *entry);
        if (target.empty()) continue;
        IPtr<FNPath> targetPath = owned(FNPath::newFromUtf8(target));
        if (FPath::compare(targetPath, &archive, FPath::isCaseSensitive()) == 0)
            doomed.push_back(owned(entry->clone()));
    }
    items->release();
    for (const IPtr<FNPath>& link : doomed)
        files->removeFile(link);
}

// The caller owns the returned path. Without the common folders the first special application name
// decides; null means that no name is set or that its folder could not be found or created.
FNPath* ContentManager::userContentFolderForLinks()
{
    if (gUseCommonQyxSound) return supportFolderOfKind(SystemFolders::kUserFolder, nullptr);
    if (gSpecialApplicationNames.isEmpty()) return nullptr;
    FNPath* folder = supportFolderOfKind(SystemFolders::kUserFolder, specialApplicationName(0).text16());
    FNFileSystem* files = FNFileSystem::instance();
    if (folder && files && !files->folderExists(folder) && !files->createFolder(folder))
    {
        folder->release();
        return nullptr;
    }
    return folder;
}

Content* ContentManager::relocateLibrary(FPath* candidate, Content* missing)
{
    FNFileSystem* files = FNFileSystem::instance();
    // A library that is available is not missing, and its place stays taken.
    if (!candidate || !missing || !files || qyxSoundLibraries.find(*missing)) return nullptr;
    // restoredLibraries may hold the last other reference to missing, and the content filter still
    // needs the object after the removal below.
    IPtr<Content> keepMissing(missing);
    IPtr<Content> content = owned(Content::create(candidate));
    if (!content || content->ArchiveInfo::compare(missing) != 0) return nullptr;

    // Known before any link is deleted: without a place for the new link nothing may
    // change (a content filter may still offer one).
    IPtr<FNPath> linkFolder = owned(userContentFolderForLinks());
    if (!linkFolder && !gContentFilter) return nullptr;

    if (FNPath* support = SystemFolders::getFolder(SystemFolders::kUserFolder))
    {
        deleteLinksTo(support, *missing->getPath());
        for (int32 i = 0; i < gSpecialApplicationNames.getCount(); ++i)
        {
            IPtr<FNPath> below =
                owned(supportFolderOfKind(SystemFolders::kUserFolder, specialApplicationName(i).text16()));
            deleteLinksTo(below, *missing->getPath());
        }
    }

    bool linked = false;
    FNPath* filterFolder = nullptr;
    // The folder of the filter comes first. The user folder from above is tried when the filter
    // names none or the link cannot be made there.
    if (gContentFilter && gContentFilter->relocationPath(missing, filterFolder) && filterFolder)
        linked = linkInto(*files, *filterFolder, *content);
    // Released whenever it was set, even if relocationPath returned false.
    if (filterFolder) filterFolder->release();
    if (!linked && (!linkFolder || !linkInto(*files, *linkFolder, *content))) return nullptr;

    Content* taken = content.get();
    qyxSoundLibraries.insertReferenced(taken);
    restoredLibraries.remove(*missing);
    ignoredLibraries.remove(*missing);
    changed(kContentChanged);

    if (gContentFilter)
    {
        String family;
        const int32 type = gContentFilter->contentType(missing, family);
        // With -1 from the filter the library is available again but no content is registered for
        // it.
        if (type != -1)
        {
            family.toWideString();
            // The scan action 0 sets no flag, so needsInclude goes on to the scan state or the
            // saved versions. The null media type makes the check for plug-in presets end early.
            registerContent(type, nullptr, contentPath(*missing), 0, 0,
                            family.isEmpty() ? nullptr : family.text16());
        }
    }
    return taken;
}

} // namespace Quelmarsh::QmMedia
