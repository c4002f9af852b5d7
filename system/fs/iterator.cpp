/*
 * Walks folders one entry per increment, using a stack whose top is the folder being read. A
 * sub-folder or link target to be listed is pushed when its entry is reported, so its contents
 * come with the next calls. Afterwards current holds an entry, the error that ended the walk, or
 * an empty entry once the stack has run out.
 */
#include "system/fs/iterator.h"

#include "system/fs/nativetree.h"

#include <sys/stat.h>

namespace Quelmarsh::FS::Detail
{
namespace
{

FileType fileTypeOf(mode_t mode)
{
    switch (mode & S_IFMT)
    {
    case S_IFREG:
        return kRegular;
    case S_IFDIR:
        return kDirectory;
    case S_IFLNK:
        return kSymlink;
    case S_IFSOCK:
        return kSocket;
    case S_IFBLK:
        return kBlockDevice;
    case S_IFCHR:
        return kCharacterDevice;
    default:
        return kUnknown; // named pipes
    }
}

} // namespace

Iterator::Iterator(const Core::Path& folder, IterationOption options)
    : recursive(options & kRecursive), followSymlinks(options & kFollowSymlinks),
      skipErrors(options & kSkipErrors), currentEntry(DirectoryEntry{}), reader(Platform::directoryReader())
{
    if (!folder.isEmpty()) folders.push_back({folder.text(), nullptr, true});
}

void Iterator::increment()
{
    if (!currentEntry.ok()) return;
    while (!folders.empty())
    {
        Folder& top = folders.back();
        int error = 0;
        if (!top.listing)
        {
            top.listing = reader.open(top.path, error);
            if (!top.listing)
            {
                folders.pop_back();
                if (fail(error)) return;
                continue;
            }
            if (isBeingListed(top.listing->identity()))
            {
                folders.pop_back();
                continue;
            }
        }

        Platform::FolderRecord record;
        if (top.listing->next(record, error))
        {
            // enter may push onto folders, which can move its elements, so top must not be used
            // after this call. For the same reason enter and followLink read folderPath only
            // before they push.
            if (enter(top.path, record)) return;
            continue;
        }
        // A listing that failed cannot be read further either.
        folders.pop_back();
        if (error != 0 && fail(error)) return;
    }
    currentEntry = DirectoryEntry{};
}

void Iterator::pop()
{
    if (!currentEntry.ok()) return;
    while (!folders.empty())
    {
        // Sub-folders are dropped up to and including the nearest start of a walk. With given
        // folder, sub, link target and sub2 on the stack, sub2 and the link target go and reading
        // continues in sub.
        const bool startsWalk = folders.back().startsWalk;
        folders.pop_back();
        if (startsWalk) break;
    }
    increment();
}

bool Iterator::fail(int error)
{
    currentEntry = systemError(error);
    if (!skipErrors) return true;
    currentEntry = DirectoryEntry{};
    return false;
}

bool Iterator::enter(const Core::String& folderPath, const Platform::FolderRecord& record)
{
    const Core::String path = joinName(folderPath, record.name);
    mode_t mode = record.typeBits;
    // The listing gave no type, so the name is looked up without following links; otherwise a link
    // would not be recognised below.
    if (mode == 0)
    {
        int error = 0;
        mode = reader.status(path, false, error);
        if (mode == 0) return fail(error);
    }

    const FileType type = fileTypeOf(mode);
    if (type == kSymlink && followSymlinks)
    {
        int error = 0;
        const Core::String target = reader.readLink(path, error);
        if (error != 0) return fail(error);
        followLink(folderPath, target);
    }
    else if (type == kDirectory && recursive)
        folders.push_back({path, nullptr, false});

    currentEntry = DirectoryEntry{Core::Path(path), type};
    return true;
}

void Iterator::followLink(const Core::String& folderPath, const Core::String& target)
{
    // A relative target counts from the folder that holds the link.
    const Core::String resolved = target.starts_with('/') ? target : joinName(folderPath, target);
    int error = 0;
    // A link to a file, or one whose target cannot be read, pushes nothing and is no error; the
    // link itself is still reported.
    if (S_ISDIR(reader.status(resolved, true, error))) folders.push_back({resolved, nullptr, true});
}

bool Iterator::isBeingListed(const Platform::FolderIdentity& identity) const
{
    // The top is left out because it is the folder being checked and would match itself. Folders
    // already finished are off the stack, so another link can list them again.
    for (size_t i = 0; i + 1 < folders.size(); ++i)
    {
        if (folders[i].listing && folders[i].listing->identity() == identity) return true;
    }
    return false;
}

} // namespace Quelmarsh::FS::Detail
