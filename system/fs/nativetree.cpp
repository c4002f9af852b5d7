/*
 * Copies, removes and moves files, links and folder trees with POSIX calls, looking at each object
 * with lstat so that links are handled as themselves. copyTree checks the destination, then
 * copyObject picks the way by file type and is called again by copyFolder for the contents.
 * moveItem tries a rename first and falls back to copyTree followed by removeTree across devices.
 * Work stops at the first failure; copyTree then leaves a partly filled folder in place, while
 * moveItem clears it away.
 */
#include "system/fs/nativetree.h"

#include "system/platform/dir_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::FS::Detail
{
namespace
{

// Names below a folder, read through the platform's directory reader.
Result<std::vector<Core::String>> namesIn(const Core::String& folder)
{
    int error = 0;
    auto listing = Platform::directoryReader().open(folder, error);
    if (!listing) return systemError(error);
    std::vector<Core::String> names;
    Platform::FolderRecord record;
    // next returns false both at the end and on failure, so error decides which it was. The names
    // are gathered in full before callers add or remove entries.
    while (listing->next(record, error))
        names.push_back(record.name);
    if (error != 0) return systemError(error);
    return names;
}

Result<> lastError()
{
    return systemError(errno);
}

// Owns one descriptor and closes it on every way out of the scope; a negative value stands for a
// failed open. Two owners would close the same number twice, hence no copying.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor()
    {
        if (descriptor >= 0) ::close(descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }

private:
    int descriptor;
};

// write may take fewer bytes than offered: if 40000 of 65536 go out, the loop goes on with the
// remaining 25536. A call interrupted by a signal is repeated.
bool writeAll(int descriptor, const char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool copyBytes(int source, int destination)
{
    std::array<char, 1 << 16> buffer;
    for (;;)
    {
        const ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        if (!writeAll(destination, buffer.data(), static_cast<size_t>(count))) return false;
    }
}

Result<> copyFile(const Core::String& from, const Core::String& to, const struct stat& info)
{
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source.isOpen()) return lastError();
    // O_EXCL refuses a name already taken, so the unlink below is reached only after this call
    // created the file. The mask drops the type bits: 0100644 becomes 0644.
    FileDescriptor destination(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
    if (!destination.isOpen()) return lastError();

    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    // Times are set after the last write, since writing would renew them.
    if (!copyBytes(source.get(), destination.get()) || ::futimens(destination.get(), times.data()) != 0)
    {
        // Taken before unlink and close, which may change errno.
        const Result<> failure = lastError();
        ::unlink(to.c_str()); // a half-written copy is worth nothing
        return failure;
    }
    return {};
}

Result<> copyLink(const Core::String& from, const Core::String& to)
{
    int error = 0;
    // The target text is copied unchanged, so a relative link is then read from its new folder.
    const Core::String target = Platform::directoryReader().readLink(from, error);
    if (error != 0) return systemError(error);
    if (::symlink(target.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

Result<> copyObject(const Core::String& from, const Core::String& to, bool recursive);

Result<> copyFolder(const Core::String& from, const Core::String& to, const struct stat& info, bool recursive)
{
    // Writable while it is filled; its own mode once the contents are in.
    if (::mkdir(to.c_str(), 0700) != 0) return lastError();
    if (recursive)
    {
        auto names = namesIn(from);
        if (!names) return names.error();
        for (const Core::String& name : names.value())
        {
            if (auto copied = copyObject(joinName(from, name), joinName(to, name), true); !copied)
                return copied;
        }
    }
    // Mode and times wait until the contents are in: each new entry renews the folder's
    // modification time.
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0 ||
        ::utimensat(AT_FDCWD, to.c_str(), times.data(), 0) != 0)
        return lastError();
    return {};
}

Result<> copyObject(const Core::String& from, const Core::String& to, bool recursive)
{
    struct stat info = {};
    if (::lstat(from.c_str(), &info) != 0) return lastError();
    switch (info.st_mode & S_IFMT)
    {
    case S_IFREG:
        return copyFile(from, to, info);
    case S_IFDIR:
        return copyFolder(from, to, info, recursive);
    case S_IFLNK:
        return copyLink(from, to);
    default:
        return systemError(ENOTSUP); // pipes, sockets and devices hold nothing to copy
    }
}

Core::String realPath(const Core::String& path)
{
    // realpath allocates the text when given null, so it must be freed here; an empty result means
    // failure.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    Core::String text = resolved;
    std::free(resolved);
    return text;
}

bool isWithin(const Core::String& path, const Core::String& folder)
{
    if (!path.starts_with(folder)) return false;
    // The next character must be a slash, so /a/bc is not within /a/b while /a/b/c is; the root
    // already ends in a slash and holds every absolute path.
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

// Whether the destination would lie inside the folder being copied, which would make a
// recursive copy copy its own output without end.
bool landsInsideSource(const Core::String& from, const Core::String& to)
{
    const Core::String source = realPath(from);
    const Core::String destination = withResolvedFolder(to);
    return !source.empty() && !destination.empty() && isWithin(destination, source);
}

bool exists(const Core::String& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

Error systemError(int code)
{
    return Error::system(code, std::system_category().message(code));
}

Core::String joinName(const Core::String& folder, const Core::String& name)
{
    Core::String path;
    path.reserve(folder.size() + name.size() + 1);
    path = folder;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

Core::String withResolvedFolder(const Core::String& path)
{
    // Trailing slashes are ignored: /a/b/ gives the name b and the folder /a. A path of slashes
    // alone has no last name and gives the empty text.
    const size_t end = path.find_last_not_of('/');
    if (end == Core::String::npos) return {};
    const size_t slash = path.rfind('/', end);
    const bool hasFolder = slash != Core::String::npos;
    const size_t nameStart = hasFolder ? slash + 1 : 0;
    const Core::String name = path.substr(nameStart, end + 1 - nameStart);
    if (name == "." || name == "..") return {};
    // For /x the slash is at 0, and max keeps one character so that the folder is / and not empty;
    // a bare name uses the current folder.
    const Core::String folder =
        realPath(hasFolder ? path.substr(0, std::max<size_t>(slash, 1)) : Core::String("."));
    return folder.empty() ? Core::String() : joinName(folder, name);
}

Result<> copyTree(const Core::String& from, const Core::String& to, bool recursive)
{
    if (exists(to)) return systemError(EEXIST);
    struct stat info = {};
    if (::lstat(from.c_str(), &info) != 0) return lastError();
    if (recursive && S_ISDIR(info.st_mode) && landsInsideSource(from, to)) return systemError(EINVAL);
    return copyObject(from, to, recursive);
}

Result<> removeTree(const Core::String& path, bool recursive)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0) return lastError();
    if (!S_ISDIR(info.st_mode)) return ::unlink(path.c_str()) == 0 ? Result<>() : lastError();

    // rmdir takes only empty folders, so the contents go first. Names already removed stay removed
    // if a later one fails.
    if (recursive)
    {
        auto names = namesIn(path);
        if (!names) return names.error();
        for (const Core::String& name : names.value())
        {
            if (auto removed = removeTree(joinName(path, name), true); !removed) return removed;
        }
    }
    return ::rmdir(path.c_str()) == 0 ? Result<>() : lastError();
}

Result<> moveItem(const Core::String& from, const Core::String& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EINVAL || errno == ENOSYS)
    {
        // File systems without RENAME_NOREPLACE: check, then rename.
        if (exists(to)) return systemError(EEXIST);
        if (::rename(from.c_str(), to.c_str()) == 0) return {};
    }
    if (errno != EXDEV) return lastError();

    if (auto copied = copyTree(from, to, true); !copied)
    {
        // EEXIST means the destination was there before the copy, so it must be left alone.
        if (copied.error().code != EEXIST)
            removeTree(to, true); // what the failed copy left; it did not exist before
        return copied;
    }
    // The source goes only after a complete copy; a failure here leaves the copy and what remains
    // of the source.
    return removeTree(from, true);
}

} // namespace Quelmarsh::FS::Detail
