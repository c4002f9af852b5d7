/*
 * Lists folders and reads the status and link text of objects through POSIX calls, behind an
 * interface whose implementation can be exchanged at run time. A caller takes the reader from
 * directoryReader, opens a listing with it and calls next until that answers false. Failures come
 * back as errno values in the error argument, not as exceptions.
 */
#include "system/platform/dir_reader.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::FS::Platform
{
namespace
{

mode_t typeBitsOf(unsigned char direntType)
{
    return direntType == DT_UNKNOWN ? 0 : DTTOIF(direntType);
}

// Owns the folder handle from construction on and closes it once, so copies are forbidden.
class PosixFolderListing final : public IFolderListing
{
public:
    PosixFolderListing(DIR* folder, FolderIdentity identity) : folder(folder), folderIdentity(identity) {}
    ~PosixFolderListing() override { closedir(folder); }
    PosixFolderListing(const PosixFolderListing&) = delete;
    PosixFolderListing& operator=(const PosixFolderListing&) = delete;

    FolderIdentity identity() const override { return folderIdentity; }

    bool next(FolderRecord& record, int& error) override
    {
        for (;;)
        {
            // readdir answers null both at the end and on failure and leaves errno alone at the
            // end, so only a zero stored before the call tells the two apart. At a normal end,
            // error therefore becomes 0.
            errno = 0;
            const dirent* entry = readdir(folder);
            if (!entry)
            {
                error = errno;
                return false;
            }
            const Core::String name = entry->d_name;
            if (name == "." || name == "..") continue;
            record.name = name;
            record.typeBits = typeBitsOf(entry->d_type);
            return true;
        }
    }

private:
    DIR* folder;
    FolderIdentity folderIdentity;
};

class PosixDirectoryReader final : public IDirectoryReader
{
public:
    std::unique_ptr<IFolderListing> open(const Core::String& path, int& error) override
    {
        DIR* folder = opendir(path.c_str());
        if (!folder)
        {
            error = errno;
            return nullptr;
        }
        struct stat info = {};
        // Asking the open descriptor and not the path again gives the identity of the very folder
        // being listed, even if the path is renamed in between.
        if (fstat(dirfd(folder), &info) != 0)
        {
            // errno is saved first because closedir may overwrite it.
            error = errno;
            closedir(folder);
            return nullptr;
        }
        return std::make_unique<PosixFolderListing>(folder, FolderIdentity{info.st_dev, info.st_ino});
    }

    mode_t status(const Core::String& path, bool followLinks, int& error) override
    {
        struct stat info = {};
        const int result = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
        if (result != 0)
        {
            error = errno;
            return 0;
        }
        return info.st_mode;
    }

    Core::String readLink(const Core::String& path, int& error) override
    {
        std::vector<char> buffer(256);
        for (;;)
        {
            const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
            if (length < 0)
            {
                error = errno;
                return {};
            }
            // readlink cuts a long target without an error, so a completely filled buffer may hold
            // only a part: 256 bytes in a buffer of 256 lead to another try with 512.
            if (static_cast<size_t>(length) < buffer.size())
                return Core::String(buffer.data(), static_cast<size_t>(length));
            buffer.resize(buffer.size() * 2);
        }
    }
};

PosixDirectoryReader& systemReader()
{
    static PosixDirectoryReader reader;
    return reader;
}

// Null stands for the system's reader. The pointer is not owned, so an installed reader must
// outlive its use.
std::atomic<IDirectoryReader*> installedReader{nullptr};

} // namespace

IDirectoryReader& directoryReader()
{
    IDirectoryReader* reader = installedReader.load();
    return reader ? *reader : systemReader();
}

IDirectoryReader* replaceDirectoryReader(IDirectoryReader* reader)
{
    return installedReader.exchange(reader);
}

} // namespace Quelmarsh::FS::Platform
