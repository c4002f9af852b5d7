#pragma once

#include "core/string.h"

#include <memory>
#include <sys/types.h>

namespace Quelmarsh::FS::Platform
{

// Which object a folder is, so that a walk can tell a folder it is already listing.
struct FolderIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderIdentity& other) const = default;
};

// One name of a folder listing. typeBits holds the S_IFMT bits when the listing knows
// the kind of the object, else 0 (then ask the reader's status).
struct FolderRecord
{
    Core::String name;
    mode_t typeBits = 0;
};

// An open folder; its names come in the order of the file system, without "." and "..".
class IFolderListing
{
public:
    virtual ~IFolderListing() = default;

    virtual FolderIdentity identity() const = 0;
    // False at the end of the listing, and on a failure, which leaves its errno in error.
    virtual bool next(FolderRecord& record, int& error) = 0;
};

// The calls a folder walk and the own tree copy make; errors are errno values.
class IDirectoryReader
{
public:
    virtual ~IDirectoryReader() = default;

    // Null when the folder cannot be listed, with errno in error.
    virtual std::unique_ptr<IFolderListing> open(const Core::String& path, int& error) = 0;
    // The st_mode of the object (of the link itself unless followLinks), or 0 with
    // errno in error.
    virtual mode_t status(const Core::String& path, bool followLinks, int& error) = 0;
    // The stored text of a symbolic link; errno in error on failure.
    virtual Core::String readLink(const Core::String& path, int& error) = 0;
};

// The reader in use: the system's unless a test replaced it.
IDirectoryReader& directoryReader();

// Installs a reader for tests (null brings the system's back) and answers the one
// installed before. Not to be called while a walk runs.
IDirectoryReader* replaceDirectoryReader(IDirectoryReader* reader);

} // namespace Quelmarsh::FS::Platform
