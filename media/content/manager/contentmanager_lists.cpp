/*
 * Builds the lists that callers see: paths and family names of libraries, and views of the
 * registered content locations. The library queries first merge the manager's maps into a
 * temporary set with librarySet, then resolve each library to a path and test that path against
 * applicationContentLocations. A location and a library are therefore linked by path equality
 * alone, not by identity. The map difference used here also serves the code that looks for missing
 * libraries and rescans folders.
 */
#include "cm/cmstring.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/contentview.h"

namespace Quelmarsh::QmMedia
{

namespace
{

ContentLocation* locationAt(const CmArray& locations, int32 index)
{
    return static_cast<ContentLocation*>(locations.at(index));
}

bool samePath(const FPath* a, const FPath* b)
{
    // Null equals nothing, not even another null, so a location without a path can neither match a
    // library nor be removed by path.
    return a && b && FPath::compare(a, b, FPath::isCaseSensitive()) == 0;
}

bool isOptional(const Content& content)
{
    return content.get(ArchiveInfo::kOptional).compare(String("0")) == 0;
}

// Adds the content's "LongFamilyName" unless the list holds an equal text.
void addFamilyOnce(CmContainer& nameList, const Content& content)
{
    // The string is created before the test because containsEqual compares objects. On a duplicate
    // it is released at once; otherwise its reference goes to the list.
    auto* family = new CmString(content.get(ArchiveInfo::kLongFamilyName));
    if (nameList.containsEqual(family))
        family->release();
    else
        nameList.add(family);
}

} // namespace

// Copies the entries of one map whose id is absent from the other; versions play no part. With
// onlyOptional set, an entry must also pass isOptional or be browseable. Without it, {A, B}
// against {B, C} yields {A}.
void ContentManager::collectBrowseableLibraries(const ContentMap& from, const ContentMap& missingFrom,
                                                ContentMap& into, bool onlyOptional)
{
    for (const auto& [id, content] : from)
    {
        if (missingFrom.find(id)) continue;
        if (!onlyOptional || isOptional(*content) || content->isBrowseable()) into.insert(content);
    }
}

void ContentManager::librarySet(ContentMap& set) const
{
    set.insertAll(qyxSoundLibraries);
    set.insertAll(temporaryLibraries);
    // Restored libraries that are not available now join last, and only while unregistered content
    // is allowed.
    if (!gOnlyRegisteredContent) collectBrowseableLibraries(restoredLibraries, qyxSoundLibraries, set, true);
}

bool ContentManager::isRegisteredLibrary(const Content& content) const
{
    return qyxSoundLibraries.contains(content) || temporaryLibraries.contains(content);
}

// A contentType of -1 matches a location of any type, which makes this a plain test for the path.
bool ContentManager::hasLocation(const FPath& path, int32 contentType) const
{
    for (int32 i = 0; i < applicationContentLocations.getCount(); ++i)
    {
        ContentLocation* location = locationAt(applicationContentLocations, i);
        if (samePath(location->getPath(), &path) &&
            (contentType == -1 || location->getContentType() == contentType))
            return true;
    }
    return false;
}

void ContentManager::collectBrowseableLibraryPaths(CmContainer& pathList, const char16* familyName) const
{
    ContentMap set(false, false);
    librarySet(set);
    for (const auto& [id, content] : set)
    {
        if (!content->isBrowseable()) continue;
        if (familyName && content->get(ArchiveInfo::kLongFamilyName).compare(String(familyName)) != 0)
            continue;
        // The reference returned by contentPath goes straight into the list, so it is not wrapped
        // in owned() as in the family queries.
        if (FNPath* path = contentPath(*content)) pathList.add(path);
    }
}

void ContentManager::collectLocatedLibraryFamilies(CmContainer& nameList, int32 contentType,
                                                   bool includeAll) const
{
    ContentMap set(false, false);
    librarySet(set);
    for (const auto& [id, content] : set)
    {
        if (!includeAll && !content->isBrowseable()) continue;
        // The path is needed only for the comparison, so owned() gives its reference back at the
        // end of each pass.
        IPtr<FNPath> path = owned(contentPath(*content));
        if (path && hasLocation(*path, contentType)) addFamilyOnce(nameList, *content);
    }
}

void ContentManager::collectUnlocatedLibraryFamilies(CmContainer& nameList, bool keepFactoryLocated,
                                                     bool includeAll) const
{
    ContentMap set(false, false);
    librarySet(set);
    for (const auto& [id, content] : set)
    {
        IPtr<FNPath> path;
        // contentPath is not used here because the two cases differ: a registered library without
        // an archive path is skipped, while one that is merely restored gets a path built from its
        // id.
        if (isRegisteredLibrary(*content))
        {
            path = owned(FArchiveManager::instance()->findArchivePath(contentIdText(*content)));
            if (!path) continue;
        }
        else
            path = owned(unregisteredContentPath(*content));
        if (!includeAll && !content->isBrowseable()) continue;
        // An add-product location always rules the library out. A factory location does so only if
        // keepFactoryLocated is false.
        if (hasLocation(*path, kAddProductContent)) continue;
        if (!keepFactoryLocated && hasLocation(*path, kFactoryContent)) continue;
        addFamilyOnce(nameList, *content);
    }
}

void ContentManager::removeContentLocations(FPath* path)
{
    // Runs backwards because removeAt shifts the later entries down. With matches at 1 and 2, a
    // forward loop would remove 1 and then step over the other, which has moved into its place.
    for (int32 i = applicationContentLocations.getCount() - 1; i >= 0; --i)
        if (samePath(locationAt(applicationContentLocations, i)->getPath(), path))
            applicationContentLocations.removeAt(i);
}

std::vector<std::unique_ptr<IContent>> ContentManager::getContents(int32 contentType) const
{
    std::vector<std::unique_ptr<IContent>> views;
    for (int32 i = 0; i < applicationContentLocations.getCount(); ++i)
    {
        ContentLocation* location = locationAt(applicationContentLocations, i);
        if (contentType == -1 || location->getContentType() == contentType)
            views.push_back(std::make_unique<ContentView>(location));
    }
    return views;
}

} // namespace Quelmarsh::QmMedia
