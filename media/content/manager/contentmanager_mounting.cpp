/*
 * Turns archive files into Content objects and merges them into a library map, either from a
 * folder, from the list of external archives, or as a rescan of a folder against a caller's
 * container. All three routes pass through mountLibrary, which can reuse restored libraries for
 * unchanged files instead of opening them. The rescan in mountFolder compares old and new
 * contents, withdraws what is gone, and then registers and announces what was found. Its order
 * matters, because the service has to exclude a library before it is imported again.
 */
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"

#include <map>

namespace Quelmarsh::QmMedia
{

namespace
{

struct PathOrder
{
    bool operator()(const FPath* a, const FPath* b) const
    {
        // Follows the platform's case rule, so where case does not count, "A.lib" and "a.lib" are
        // one key.
        return FPath::compare(a, b, FPath::isCaseSensitive()) < 0;
    }
};
// The first restored library (in identity order) of each archive file.
using LibrariesByFile = std::map<const FPath*, Content*, PathOrder>;

LibrariesByFile librariesByFile(const ContentMap& restored)
{
    LibrariesByFile byFile;
    // The keys are the paths inside the contents, not copies, so the result must not outlive the
    // restored libraries. emplace keeps the first entry when two libraries share a file.
    for (const auto& [id, content] : restored)
        if (content->isTypeOf(Content::getFClassID(), false)) byFile.emplace(content->getPath(), content);
    return byFile;
}

// The restored library of the file when the file has not changed since it was
// recorded; null otherwise.
Content* unchangedLibrary(const LibrariesByFile& byFile, FPath* file)
{
    const auto found = byFile.find(file);
    if (found == byFile.end()) return nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    CmTime modified, created;
    // If the dates cannot be read, the file counts as changed and is opened normally.
    if (!files || !files->getDates(file, modified, created)) return nullptr;
    return modified.seconds() == found->second->getModTime().seconds() ? found->second : nullptr;
}

// The library joins the container in place of an earlier record of its archive, so
// that the container never holds two libraries of one identity.
void replaceInContainer(CmContainer& libraries, Content* library)
{
    // Runs backwards so that removeAt does not shift entries still to be visited. Finding the very
    // same object ends the call, as it needs neither replacing nor a second reference.
    for (int32 i = libraries.getCount() - 1; i >= 0; --i)
    {
        auto* held = dynamic_cast<Content*>(libraries.at(i));
        if (held == library) return;
        if (held && held->getUID() == library->getUID()) libraries.removeAt(i);
    }
    // An owning container takes over a reference, a sharing one takes its own.
    if (libraries.getOwnership() == CmContainer::kOwned) library->addRef();
    libraries.add(library);
}

} // namespace

void ContentManager::mountLibrary(const CmContainer& paths, ContentMap& target, const ContentMap& restored,
                                  bool checkFilter, ContentMap* newContents)
{
    // Left empty when lazy opening is off or nothing was restored; every lookup then fails and
    // each file is opened.
    const LibrariesByFile reusable =
        gOpenArchivesLazily && !restored.isEmpty() ? librariesByFile(restored) : LibrariesByFile();
    std::vector<IPtr<Content>> mounted;
    for (int32 i = 0; i < paths.getCount(); ++i)
    {
        auto* file = dynamic_cast<FPath*>(paths.at(i));
        if (!file) continue;
        if (Content* known = unchangedLibrary(reusable, file))
        {
            // A reused library skips both the content filter and newContents, which therefore
            // lists only archives opened in this call.
            mounted.emplace_back(known);
            continue;
        }
        IPtr<Content> content = owned(Content::create(file));
        if (!content || (checkFilter && !acceptsContent(content))) continue;
        if (newContents) newContents->insertReferenced(content);
        mounted.push_back(content);
    }

    for (const IPtr<Content>& content : mounted)
    {
        // The rule also settles duplicates within one scan. Files with versions 1, 3 and 2 of one
        // library leave version 3 in the target, whatever their order.
        if (Content* known = target.find(*content))
        {
            // A lower or unreadable version leaves the known library; an equal one
            // replaces it.
            if (content->compareVersion(known) < 0) continue;
            target.remove(*known);
        }
        target.insertReferenced(content);
    }
}

// A null folder is not an error: nothing is mounted and the result is still true.
bool ContentManager::mountFolderLibraries(FPath* folder, ContentMap& target, ContentMap* newContents)
{
    if (!folder) return true;
    CmArray files;
    files.setOwnership(CmContainer::kOwned);
    collectContentFiles(folder, files);
    mountLibrary(files, target, restoredLibraries, gCheckRejectedLibraries, newContents);
    return true;
}

bool ContentManager::mountExternalArchives(ContentMap& target, ContentMap* newContents)
{
    mountLibrary(externalQyxSoundArchives, target, restoredLibraries, gCheckRejectedLibraries, newContents);
    return true;
}

// Mode 0 updates only the container and the service. Other modes also register content locations:
// mode 2 as kTmpAddProductContent, with the libraries added to temporaryLibraries, the rest as
// kTmpFactoryContent.
bool ContentManager::mountFolder(CmContainer* libraries, FPath* folder, int32 mode)
{
    // A container that holds no references would be left pointing at released
    // libraries.
    if (!libraries || libraries->getOwnership() == CmContainer::kNotOwned) return false;

    ContentMap found(false, true);
    mountFolderLibraries(folder, found, nullptr);

    // A snapshot of the container, so that libraries can be removed from the container while
    // looping over the difference. With A and B known and B and C found, A is gone, while B and C
    // are handled as found.
    ContentMap known(true, true);
    for (int32 i = 0; i < libraries->getCount(); ++i)
        if (auto* content = dynamic_cast<Content*>(libraries->at(i))) known.insert(content);
    ContentMap gone(true, true);
    collectBrowseableLibraries(known, found, gone, false);

    for (const auto& [id, library] : gone)
    {
        if (mode != 0)
        {
            IPtr<FNPath> path = owned(urlPath(*library));
            removeContentLocations(path);
            if (mode == 2) temporaryLibraries.remove(*library);
        }
        excludeLibrary(*library);
        libraries->remove(library);
    }
    for (const auto& [id, library] : found)
    {
        // Found libraries are excluded too, even unchanged ones, so that the import at the end
        // starts afresh for each of them.
        excludeLibrary(*library);
        replaceInContainer(*libraries, library);
        // Sets bit 1 of the update flags in loadLibraries; with bit 4 from the forced call below,
        // the flags are at least 5.
        library->setChanged();
    }
    // Comes after the loops above, when the container and the temporary map have already let go of
    // these libraries.
    closeArchives(gone);

    ContentMap refused(true, true);
    registerLibraries(true, found, refused);
    if (mode != 0)
    {
        for (const auto& [id, library] : found)
        {
            if (mode == 2) temporaryLibraries.insert(library);
            registerContent(mode == 2 ? kTmpAddProductContent : kTmpFactoryContent, nullptr,
                            urlPath(*library), 0, 0, nullptr);
        }
    }
    loadLibraries(found, nullptr, true);
    return true;
}

} // namespace Quelmarsh::QmMedia
