#pragma once

#include "system/fs/iteratorimpl.h"
#include "system/platform/dir_reader.h"

#include <memory>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// Walks a folder through the platform's directory reader, pre-order: a folder comes
// before its contents. Folders reached through symbolic links are listed on a stack of
// their own walks. A folder whose device and inode are already being listed is never
// entered again, so link loops end.
class Iterator final : public IIteratorImpl
{
public:
    // Nothing is read yet; an empty path gives a walk without entries.
    Iterator(const Core::Path& folder, IterationOption options);

    void increment() override;
    const Result<DirectoryEntry>& current() const override { return currentEntry; }

    // Leaves the walk on top of the stack (the folder given, or the target of a link
    // being listed) and goes on with the next entry of the one below. Nothing happens
    // once an error ended the walk.
    void pop();

private:
    struct Folder
    {
        Core::String path;
        std::unique_ptr<Platform::IFolderListing> listing; // opened at its first request
        bool startsWalk = false;                           // the folder given, or a link target
    };

    // Sets current to the error; true when the walk stops there.
    bool fail(int error);
    // Sets current from one listed name; false when the name is skipped after an error.
    bool enter(const Core::String& folderPath, const Platform::FolderRecord& record);
    void followLink(const Core::String& folderPath, const Core::String& target);
    bool isBeingListed(const Platform::FolderIdentity& identity) const;

    const bool recursive;
    const bool followSymlinks;
    const bool skipErrors;
    Result<DirectoryEntry> currentEntry;
    std::vector<Folder> folders; // the one being read on top
    Platform::IDirectoryReader& reader;
};

} // namespace Quelmarsh::FS::Detail
