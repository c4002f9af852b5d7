/*
 * Lists folders and builds deleting, copying, searching and name matching on those listings.
 * createIterator chooses between an archive listing and a native one, and the methods that go
 * through one folder at a time take their items from it with next until null. copyFolderTree uses
 * a walker instead. Iterators and the paths made here are held in IteratorRef and PathRef, so
 * early returns release them too.
 */
#include "cm/cmcontainer.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/ifileiteratorimpl.h"
#include "framework/filesystem/native/nativeargument.h"
#include "framework/filesystem/native/recursivefilewalker.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"

#include <memory>
#include <unistd.h>

// The operations of the native file system that list folders.

namespace Quelmarsh
{

namespace
{

// Gives back one reference instead of deleting, because the held objects are reference counted.
struct Releaser
{
    void operator()(CmObject* object) const { object->release(); }
};
using IteratorRef = std::unique_ptr<FFileIterator, Releaser>;
using PathRef = std::unique_ptr<FNPath, Releaser>;

// Listings for components, made by the class factory for the interface's id.
FUnknown* createIteratorInterface()
{
    return static_cast<IFileIterator*>(new IFileIteratorImpl);
}
MetaClass iteratorInterfaceRecord("IFileIterator", &createIteratorInterface, &IFileIterator::iid);

// Wide text makes length count 16-bit units, the measure copyFolderTree uses to cut the source's
// text off an item's.
String fullTextOf(const FPath& path)
{
    String text;
    path.getText(text);
    text.toWideString();
    return text;
}

} // namespace

FFileIterator* FNFileSystem::createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection)
{
    if (FArchiveManager::isArchivePath(folder))
        return FArchiveManager::instance()->createIterator(folder, skipTypeDetection);
    NativeArgument native(folder);
    return native ? new FNFileIterator(native, resolveAliases, skipTypeDetection) : nullptr;
}

// rmdir takes only an empty folder, so without recursive a folder with contents stays and the
// answer is false. With recursive the contents go first, and the first item that cannot be removed
// ends the work with the rest left in place.
bool FNFileSystem::removeFolder(FPath* path, bool recursive)
{
    NativeArgument native(path);
    const std::string text = native ? native->nativeText() : std::string();
    if (text.empty()) return false;
    if (recursive)
    {
        IteratorRef items(createIterator(native, false, true));
        while (FPath* item = items->next())
            if (!(item->isFolder() ? removeFolder(item, true) : removeFile(item))) return false;
    }
    return ::rmdir(text.c_str()) == 0;
}

bool FNFileSystem::isEmptyFolder(FPath* folder)
{
    IteratorRef items(createIterator(folder, false, true));
    return !items || !items->next();
}

// Works from the bottom up and leaves the given folder itself to the caller. With an empty x and a
// y that holds one file, x is removed, y stays and the answer is false.
bool FNFileSystem::removeEmptyFolders(FPath* folder)
{
    IteratorRef items(createIterator(folder, false, true));
    if (!items) return false;
    bool onlyEmptyFolders = true;
    while (FPath* item = items->next())
    {
        if (item->isFolder() && removeEmptyFolders(item))
            removeFolder(item, false);
        else
            onlyEmptyFolders = false;
    }
    return onlyEmptyFolders;
}

// Depth counts the levels of subfolders to copy, with -1 for no limit: 0 copies files alone, 1
// also the direct subfolders with their files. Folders skipped for depth do not make the answer
// false.
bool FNFileSystem::copyFolderContents(FPath* source, FPath* target, int32 depth, bool overwrite)
{
    NativeArgument into(target);
    IteratorRef items(into ? createIterator(source, true, true) : nullptr);
    if (!items) return false;
    bool copied = true;
    while (FPath* item = items->next())
    {
        const char16* name = PathUnits::of(item->getName());
        if (item->isFolder())
        {
            // A target inside the source would otherwise be copied into itself without end.
            if ((depth != -1 && depth <= 0) || item->isEqual(target)) continue;
            PathRef folder(FNPath::childOf(name, *into, kPathFolder));
            // copied stands last, so a failure earlier in the loop does not short-circuit the work
            // on this folder.
            copied = createFolder(folder.get()) &&
                     copyFolderContents(item, folder.get(), depth == -1 ? -1 : depth - 1, overwrite) &&
                     copied;
        }
        else if (item->isFile())
        {
            PathRef file(FNPath::childOf(name, *into, kPathFile));
            FPath* made = copyFile(item, file.get(), nullptr, 0, overwrite);
            if (made)
                made->release();
            else
                copied = false;
        }
    }
    return copied;
}

bool FNFileSystem::copyFolderTree(FPath* source, FPath* target)
{
    NativeArgument from(source);
    NativeArgument to(target);
    if (!from || !to) return false;
    const String fromText = fullTextOf(*from);
    String toText = fullTextOf(*to);
    if (!toText.endsWith(ConstString(u"/"))) toText.append(u'/');

    RecursiveFileWalker walker(from);
    while (FPath* item = walker.next())
    {
        if (!item->isFolder() || item->isEqual(to) || item->isDescendantOf(to)) continue;
        if (!item->isDescendantOf(from)) return false;
        String relative;
        // With source /a/b and target /x, the item /a/b/c/d leaves /c/d, then c/d, and is made as
        // /x/c/d.
        fullTextOf(*item).extract(relative, fromText.length());
        while (relative.getChar16(0) == u'/')
            relative.remove(0, 1);
        String made(toText);
        made.append(relative);
        made.toWideString();
        PathRef folder(FNPath::fromNativePath(PathUnits::of(made), kPathFolder));
        createFolder(folder.get());
    }
    return true;
}

// The listing is run twice, so matches in a folder come before those below it. The answer tells
// whether results holds anything, entries from before the call included.
bool FNFileSystem::findByName(const char16* name, FPath* folder, CmContainer* results)
{
    IteratorRef items(name && results ? createIterator(folder, true, true) : nullptr);
    if (!items) return false;
    const ConstString wanted(name);
    while (FPath* item = items->next())
        if (wanted.compare(item->getName()) == 0) results->add(item->clone());
    items->reset();
    // Links are not entered, since one that leads back to a parent would make the recursion
    // endless.
    while (FPath* item = items->next())
        if (item->isFolder() && !item->isLink()) findByName(name, item, results);
    return results->getCount() > 0;
}

bool FNFileSystem::matchNameCase(FPath* path)
{
    NativeArgument native(path);
    if (!native || native->getName().isEmpty()) return false;
    PathRef parent(FNPath::fromNativePath(PathUnits::of(native->getFolder()), kPathFolder));
    IteratorRef items(createIterator(parent.get(), true, true));
    const ConstString wanted(PathUnits::of(native->getName()));
    // The first match in listing order wins: if readme.txt is asked for and the folder holds
    // README.TXT, the native path takes the latter spelling.
    while (FPath* item = items->next())
        if (wanted.compare(item->getName(), ConstString::kCaseInsensitive) == 0)
        {
            native->setName(PathUnits::of(item->getName()));
            return true;
        }
    return false;
}

} // namespace Quelmarsh
