/*
 * Wraps POSIX file calls so that failures become Result errors or plain fallback values. Most
 * wrappers pass the call's status to succeeded or succeededWithoutMessage, which read errno
 * straight afterwards, so nothing may run between the call and that check. The two differ only in
 * whether the error carries the system's description. No state is kept here, but the working
 * directory that changeDirectory sets belongs to the whole process.
 */
#include "system/platform/fs_posix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::FS::Platform
{

namespace
{

FileType typeOf(mode_t mode)
{
    if (S_ISREG(mode)) return kRegular;
    if (S_ISDIR(mode)) return kDirectory;
    if (S_ISLNK(mode)) return kSymlink;
    if (S_ISSOCK(mode)) return kSocket;
    if (S_ISBLK(mode)) return kBlockDevice;
    if (S_ISCHR(mode)) return kCharacterDevice;
    // A FIFO has no type of its own here and shares kUnknown; kNone is left for modes that match
    // no test.
    if (S_ISFIFO(mode)) return kUnknown;
    return kNone;
}

// Nanoseconds count forward from tv_sec even before 1970: -1.5 seconds is stored as -2 and
// 500000000, and adding one gives -1. Plain tv_sec would round down instead.
int64 secondsTowardZero(const timespec& time)
{
    return time.tv_sec < 0 && time.tv_nsec > 0 ? time.tv_sec + 1 : time.tv_sec;
}

Result<> succeeded(int status)
{
    if (status != 0) return lastError();
    return {};
}

Result<> succeededWithoutMessage(int status)
{
    if (status != 0) return Error::system(errno);
    return {};
}

bool isDirectory(const Core::String& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

Error lastError()
{
    // The code is copied before the message is built, since that work may itself change errno.
    const int code = errno;
    return Error::system(code, std::system_category().message(code));
}

Result<FileStatus> linkStatus(const Core::String& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return lastError();
    return FileStatus{typeOf(status.st_mode), uint64(status.st_size), secondsTowardZero(status.st_mtim)};
}

bool exists(const Core::String& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

Core::String currentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        // ERANGE means only that the buffer is too short, so it grows and the call is repeated;
        // any other error gives the empty answer.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

Core::String temporaryDirectory()
{
    const char* variable = std::getenv("TMPDIR");
    return variable && *variable ? variable : "/tmp";
}

Result<Core::String> readLink(const Core::String& path)
{
    std::vector<char> buffer(256);
    for (;;)
    {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return lastError();
        // A filled buffer may hold a cut target, as readlink reports no truncation. Only a shorter
        // result is taken as complete.
        if (std::size_t(length) < buffer.size()) return Core::String(buffer.data(), std::size_t(length));
        buffer.resize(buffer.size() * 2);
    }
}

Result<> changeDirectory(const Core::String& path)
{
    return succeededWithoutMessage(::chdir(path.c_str()));
}

Result<> createEmptyFile(const Core::String& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return Error::system(errno);
    return succeededWithoutMessage(::close(descriptor));
}

Result<> makeDirectory(const Core::String& path)
{
    return succeeded(::mkdir(path.c_str(), 0777));
}

Result<> makeDirectories(const Core::String& path)
{
    // mkdir refuses the empty path, and its error becomes the answer.
    if (path.empty()) return makeDirectory(path);
    // Every prefix that ends before a slash, then the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        // "/a/b" gives "/a" and then "/a/b": the search starts at index 1, so the root slash
        // yields no empty prefix. On the last round slash is npos, which makes substr return the
        // whole path. Creating first and accepting EEXIST also copes with another process making
        // the same folder meanwhile.
        const Core::String prefix = path.substr(0, slash);
        const bool last = slash == Core::String::npos;
        // A parent that exists but is no folder makes the next level fail with ENOTDIR.
        if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && (!last || isDirectory(prefix))))
            return lastError();
        if (last) return {};
    }
}

Result<> makeHardLink(const Core::String& existing, const Core::String& link)
{
    return succeeded(::link(existing.c_str(), link.c_str()));
}

Result<> makeSymlink(const Core::String& target, const Core::String& link)
{
    return succeeded(::symlink(target.c_str(), link.c_str()));
}

Result<> setModificationSeconds(const Core::String& path, int64 seconds)
{
    // UTIME_OMIT leaves the access time as it is. The flags value 0 in the call below means that a
    // link is followed and its target changed.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
    return succeeded(::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

int64 preferredBlockSize(std::FILE* file)
{
    struct stat status;
    if (!file || ::fstat(::fileno(file), &status) != 0) return 0;
    return status.st_blksize;
}

} // namespace Quelmarsh::FS::Platform
