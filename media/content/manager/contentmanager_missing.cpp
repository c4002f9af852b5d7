/*
 * Reconciles the libraries recorded in an earlier session with those available now, and relocates,
 * ignores or removes the ones that are gone. Missing means present in restoredLibraries but absent
 * from qyxSoundLibraries, and most methods here start from a fresh map of that difference. Working
 * on this separate map lets them remove entries from the manager's own maps while they loop.
 * Before libraries are removed as uninstalled, the content roots are walked for symbolic links,
 * since a linked library must be kept. Removal also tells the Varnhold service to exclude the
 * library's URL path.
 */
#include "cm/cmuid.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/content/archives/content.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/qyxsoundmonitorimp.h"
#include "media/service/ivarnhold.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/fs/ifilesystem.h"

#include <algorithm>
#include <filesystem>

namespace Quelmarsh::QmMedia
{

namespace
{

bool isDropped(const FUID& id)
{
    return std::find(gDroppedLibraryGuids.begin(), gDroppedLibraryGuids.end(), id) !=
           gDroppedLibraryGuids.end();
}

bool samePath(const FPath* a, const FPath* b)
{
    return a && b && FPath::compare(a, b, FPath::isCaseSensitive()) == 0;
}

// A new folder path: the folder with the archive file's name appended.
FNPath* candidateIn(const FNPath& folder, const FPath& archive)
{
    // Works on a clone so that the relocation folder itself stays unchanged for the next library.
    // Folder "/new" and archive "/old/a.lib" give "/new/a.lib".
    auto* candidate = static_cast<FNPath*>(folder.clone());
    String name(archive.getName());
    name.toWideString();
    candidate->appendName(name.text16(), kPathFile);
    return candidate;
}

// The link's text as a full path: a relative text counts from the link's folder.
std::string linkTargetText(const std::string& linkPath, const std::string& target)
{
    // Resolved by text alone, without touching the disk, so a target that is itself a link is not
    // followed further. Link "/a/b/link" with target "../c" becomes "/a/b/../c" and then "/a/c".
    const std::filesystem::path stored(target);
    if (stored.is_absolute()) return stored.lexically_normal().string();
    return (std::filesystem::path(linkPath).parent_path() / stored).lexically_normal().string();
}

} // namespace

// Gathers the targets of all symbolic links below the roots. It stops at the first root that fails
// and reports it in failedRoot and failure; the targets found until then stay in the result, but
// the list is incomplete.
LinkTargets collectLinks(const std::vector<IPtr<FNPath>>& roots)
{
    LinkTargets links;
    const FS::IFilesystem& files = FS::getFilesystem();
    const FS::IterationCallback readLink =
        [&links](const FS::FilesystemBase& owner, const FS::DirectoryEntry& entry)
    {
        if (entry.type != FS::kSymlink) return true;
        // A link that cannot be read is passed over and does not count as a failure of the root.
        if (const auto target = owner.readSymlink(entry.path))
            links.targets.push_back(
                owned(FNPath::newFromUtf8(linkTargetText(entry.path.text(), target.value().text()))));
        return true;
    };
    for (const IPtr<FNPath>& root : roots)
    {
        const std::string text = root->toUtf8String();
        const Core::URI uri = text.empty() ? Core::URI() : QyxSoundMonitorImp::uriOfPath(Core::String(text));
        // A root that is not there holds no links; one that cannot even be looked at
        // counts as one that cannot be walked.
        const auto exists = files.exists(uri);
        if (exists && !exists.value()) continue;
        const FS::Result<> walked =
            exists ? files.iterate(uri, FS::kRecursive, readLink) : FS::Result<>(exists.error());
        if (!walked)
        {
            links.failedRoot = text;
            // The text must never be empty on failure, because removeUninstalledContent recognizes
            // a failed walk by a non-empty message.
            links.failure =
                walked.error().message.empty() ? std::string("unknown error") : walked.error().message;
            return links;
        }
    }
    return links;
}

// The path is built from the content's own URL, without asking the archive manager as contentPath
// does. The caller takes over the reference.
FNPath* ContentManager::urlPath(const Content& content)
{
    String text;
    content.url(text);
    text.toWideString();
    return FNPath::fromNativePath(text.text16(), kPathFolder);
}

void ContentManager::missingLibraries(ContentMap& missing) const
{
    collectBrowseableLibraries(restoredLibraries, qyxSoundLibraries, missing, true);
}

// Removes each available library that another available library names as its substitute, along
// with its restored record. Dropping the record as well keeps the library from turning up as
// missing afterwards.
void ContentManager::dropSubstitutedLibraries()
{
    CmArray substitutes;
    substitutes.setOwnership(CmContainer::kOwned);
    for (const auto& [id, content] : qyxSoundLibraries)
        content->getSubstitutes(substitutes);
    if (substitutes.isEmpty()) return;

    // Ids are collected first and removed after the loop, since removing entries from
    // qyxSoundLibraries while iterating over it would disturb the iteration.
    std::vector<FUID> dropped;
    for (const auto& [id, content] : qyxSoundLibraries)
    {
        const CmUID key(id);
        if (substitutes.containsEqual(&key)) dropped.push_back(id);
    }
    for (const FUID& id : dropped)
    {
        // Removed by identity: the available library keeps the content alive until its
        // own entry goes.
        if (Content* restored = restoredLibraries.find(id)) restoredLibraries.remove(*restored);
        if (Content* available = qyxSoundLibraries.find(id)) qyxSoundLibraries.remove(*available);
    }
}

// Has two stages: restored libraries that are still available are compared with their current
// form, then those that are missing are dropped, relocated or ignored.
void ContentManager::resolveRestoredLibraries()
{
    for (const auto& [id, restored] : restoredLibraries)
    {
        Content* available = qyxSoundLibraries.find(id);
        if (!available) continue;
        // Either difference is enough. An archive with the same version but another modification
        // time is also marked, and loadLibraries later passes that mark on as a flag.
        if (restored->compareVersion(available) != 0 || restored->compareModTime(available) != 0)
        {
            librariesChanged = true;
            available->setChanged();
        }
    }

    ContentMap missing(true, true);
    missingLibraries(missing);
    for (const auto& [id, library] : missing)
    {
        if (isDropped(id))
        {
            // A library whose id is on the dropped list is excluded from the service and forgotten
            // in both maps, with no attempt to relocate it.
            excludeLibrary(*library);
            restoredLibraries.remove(*library);
            ignoredLibraries.remove(*library);
            continue;
        }
        bool relocated = false;
        // With gAutoRelocate off the loop body never runs and the library goes directly to the
        // ignored ones. Otherwise the folders are tried in order until one relocation succeeds.
        for (int32 i = 0; gAutoRelocate && !relocated && i < gRelocationFolders.getCount(); ++i)
        {
            IPtr<FNPath> candidate =
                owned(candidateIn(*static_cast<FNPath*>(gRelocationFolders.at(i)), *library->getPath()));
            relocated = relocateLibrary(candidate, library) != nullptr;
        }
        if (!relocated && !ignoredLibraries.find(id)) ignoredLibraries.insertReferenced(library);
    }
}

// Returns true when something is missing. It reads restoredLibraries directly, so the narrower
// choice made by missingLibraries does not apply here.
bool ContentManager::checkMissingLibraries(bool onlyBrowseable) const
{
    for (const auto& [id, restored] : restoredLibraries)
    {
        if (onlyBrowseable && !restored->isBrowseable()) continue;
        const bool present =
            qyxSoundLibraries.find(id) || (gCheckRejectedLibraries && rejectedLibraries.find(id));
        if (!present) return true;
    }
    return false;
}

Content* ContentManager::findMissingLibrary(const ContentPredicate& predicate) const
{
    ContentMap missing(true, true);
    missingLibraries(missing);
    for (const auto& [id, library] : missing)
        if (predicate(*library)) return library;
    // A library returned above outlives the local map because restoredLibraries still holds it.
    // The pointer is borrowed and ends with that entry.
    return nullptr;
}

Content* ContentManager::getMissingContent(const FUID& id) const
{
    return instance()->findMissingLibrary([&id](const Content& library)
                                          { return static_cast<const FUID&>(library.getUID()) == id; });
}

Content* ContentManager::getMissingContentOfPath(FPath* path) const
{
    String key;
    FUID id;
    // The path must yield an archive key and the key must parse as an id; if either step fails
    // there is nothing to look up.
    if (!path || !FArchiveManager::getArchiveKey(path, key) || !parseArchiveId(key, id)) return nullptr;
    return getMissingContent(id);
}

void ContentManager::removeUninstalledContent()
{
    const LinkTargets links = collectLinks(contentRoots());
    if (!links.failure.empty())
    {
        // Without the whole picture a library reached through a link below that root
        // would be taken for uninstalled.
        logPrintf(logWriter, "Missing libraries kept: content root \"%s\" could not be walked (%s)\n",
                  links.failedRoot.c_str(), links.failure.c_str());
        return;
    }

    ContentMap missing(true, true);
    instance()->missingLibraries(missing);
    for (const auto& [id, library] : missing)
    {
        const FNPath* libraryPath = library->getPath();
        // Compares the link target with the library's whole path, so the link has to point at the
        // archive file itself, not at a folder above it.
        const bool linked = std::any_of(links.targets.begin(), links.targets.end(),
                                        [libraryPath](const IPtr<FNPath>& target)
                                        { return samePath(target.get(), libraryPath); });
        if (linked) continue;
        if (library->isBrowseable()) withdrawLibrary(*library);
        // Each map is asked for its own object, because different maps may hold different objects
        // for one id.
        for (ContentMap* map : {&qyxSoundLibraries, &restoredLibraries, &ignoredLibraries})
            if (Content* held = map->find(id)) map->remove(*held);
    }
}

// Does nothing without an announcing service. Unlike withdrawLibrary it leaves the application's
// content locations in place.
void ContentManager::excludeLibrary(const Content& content)
{
    IVarnhold* service = announcingVarnhold();
    if (!service) return;
    IPtr<FNPath> path = owned(urlPath(content));
    service->exclude(path->asInterface(), true, true);
}

void ContentManager::withdrawLibrary(const Content& content)
{
    IPtr<FNPath> path = owned(urlPath(content));
    // The locations are removed even if there is no service to inform.
    removeContentLocations(path);
    if (varnhold) varnhold->exclude(path->asInterface(), true, true);
}

} // namespace Quelmarsh::QmMedia
