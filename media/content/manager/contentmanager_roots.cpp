/*
 * Works out which folders can hold content and compares what lies there with what is already
 * known. contentRoots builds root paths from the system folders and the special application names,
 * while findContentFolders walks down from a given root and collects the folders that carry the
 * content prefix. addNewContentFolders and addVanishedContentFolders turn such a list of
 * candidates into differences against qyxSoundContentFolders. The helpers that build folder paths
 * return new objects owned by the caller, hence the owned() around their calls.
 */
#include "cm/cmstring.h"
#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/archives/content.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/contentroots.h"

namespace Quelmarsh::QmMedia
{

namespace
{

constexpr const char16* kContentFolderPrefix = u"Qyx Sound";

bool isFolderOnDisk(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    // Null counts as absent, so findContentFolders can be given a root that the system does not
    // have.
    return path && files && files->folderExists(path);
}

FNPath* folderAt(const CmContainer& folders, int32 index)
{
    return static_cast<FNPath*>(folders.at(index));
}

} // namespace

FNPath* supportFolderOfKind(int32 kind, const char16* subFolder)
{
    FNPath* base = SystemFolders::getFolder(kind);
    if (!base) return nullptr;
    // appendName changes the path, so it works on a clone and the folder from SystemFolders stays
    // as it is.
    auto* folder = static_cast<FNPath*>(base->clone());
    if (subFolder) folder->appendName(subFolder, kPathFolder);
    return folder;
}

FNPath* contentFolderOfKind(int32 kind)
{
    FNPath* folder = supportFolderOfKind(kind, nullptr);
    if (folder) SystemFolders::appendMakerFolder(*folder);
    return folder;
}

String specialApplicationName(int32 index)
{
    // The index is not checked and must lie within gSpecialApplicationNames. The copy is made wide
    // because callers take text16() from it, and that pointer is good only while the returned
    // String lives.
    String name(static_cast<const String&>(*static_cast<CmString*>(gSpecialApplicationNames.at(index))));
    name.toWideString();
    return name;
}

// A shared list holds its own reference, so the one from creation is released; an owning list
// keeps that one instead. Either way the caller must not release the object afterwards.
void addNewTo(CmContainer& list, CmObject* object)
{
    list.add(object);
    if (list.getOwnership() == CmContainer::kShared) object->release();
}

std::vector<IPtr<FNPath>> ContentManager::contentRoots() const
{
    std::vector<IPtr<FNPath>> roots;
    auto keep = [&roots](FNPath* folder)
    {
        if (folder) roots.push_back(owned(folder));
    };
    if (gUseCommonQyxSound)
    {
        for (int32 kind : {SystemFolders::kApplicationFolder, SystemFolders::kUserFolder,
                           SystemFolders::kLocalFolder, SystemFolders::kNetworkFolder})
            keep(supportFolderOfKind(kind, nullptr));
        for (int32 kind : {SystemFolders::kUserFolder, SystemFolders::kLocalFolder})
            keep(contentFolderOfKind(kind));
    }
    // With the common folders on and two application names, up to 6 + 3 * 2 = 12 roots result;
    // with them off, up to 6. Folders the system does not have are left out.
    for (int32 kind :
         {SystemFolders::kUserFolder, SystemFolders::kLocalFolder, SystemFolders::kNetworkFolder})
        for (int32 i = 0; i < gSpecialApplicationNames.getCount(); ++i)
            keep(supportFolderOfKind(kind, specialApplicationName(i).text16()));
    return roots;
}

bool ContentManager::findContentFolders(FPath* folder, CmContainer& folders)
{
    // A content root that does not exist holds nothing; only one that exists and
    // cannot be listed is a failure.
    if (!isFolderOnDisk(folder)) return true;
    FFileIterator* items = FNFileSystem::instance()->createIterator(folder, false, true);
    if (!items) return false;
    auto* native = dynamic_cast<FNFileIterator*>(items);
    if (native && native->getEntryCount() < 0)
    {
        items->release();
        return false;
    }
    while (FPath* item = items->next())
    {
        auto* entry = dynamic_cast<FNPath*>(item);
        // Links are no folders here: there are no alias files to stand for one.
        if (!entry || !entry->isFolder()) continue;
        const String& name = entry->getName();
        // Tested before the prefix, so the user content folder is left out whatever its name
        // starts with, and nothing below it is searched.
        if (name.compare(String(kUserContentFolderName)) == 0) continue;
        // A match such as "Qyx Sound Extra" ends the descent: folders inside a content folder are
        // not listed on their own.
        if (name.startsWith(String(kContentFolderPrefix)))
            addNewTo(folders, entry->clone());
        else
        {
            // The entry is the iterator's own path, which the next step renames.
            IPtr<FNPath> below = owned(entry->clone());
            // The result is dropped, so a subfolder that cannot be listed does not make the whole
            // search fail.
            findContentFolders(below, folders);
        }
    }
    items->release();
    return true;
}

std::vector<Core::URI> ContentManager::libraryUris(const CmContainer& libraries)
{
    std::vector<Core::URI> uris;
    for (int32 i = 0; i < libraries.getCount(); ++i)
    {
        auto* content = dynamic_cast<Content*>(libraries.at(i));
        // Other objects are skipped, so the result can be shorter than the list and positions need
        // not match.
        if (!content) continue;
        String text;
        content->url(text);
        text.toMultiByte(kCP_Utf8);
        uris.push_back(Core::URI::fromString(text.isEmpty() ? "" : text.text8()));
    }
    return uris;
}

void ContentManager::addNewContentFolders(const CmContainer& candidates, CmContainer& result) const
{
    for (int32 i = 0; i < candidates.getCount(); ++i)
    {
        FNPath* candidate = folderAt(candidates, i);
        // A folder found below two roots is new once.
        if (isFolderOnDisk(candidate) && !qyxSoundContentFolders.containsEqual(candidate) &&
            !result.containsEqual(candidate))
            addNewTo(result, candidate->clone());
    }
}

void ContentManager::addVanishedContentFolders(const CmContainer& candidates, CmContainer& result) const
{
    for (int32 i = 0; i < qyxSoundContentFolders.getCount(); ++i)
    {
        FNPath* folder = folderAt(qyxSoundContentFolders, i);
        // A folder also counts as vanished when it is still on disk but was not found below a
        // searched root, for instance after an application name was taken away.
        if (!isFolderOnDisk(folder) || !candidates.containsEqual(folder)) addNewTo(result, folder->clone());
    }
}

CmArray* ContentManager::newPathList()
{
    auto* list = new CmArray;
    // Whoever adds a newly created path to this list has to release the reference from creation,
    // as addNewTo does.
    list->setOwnership(CmContainer::kShared);
    return list;
}

} // namespace Quelmarsh::QmMedia
