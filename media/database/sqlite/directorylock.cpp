/*
 * Implements a reader-writer lock between processes as files in three folders; here a file's name
 * and presence decide who holds what, not its contents. A reader is refused by a foreign exclusive
 * or pending file. A writer goes through tryPendingLock and then tryExclusiveLock, which work in
 * two passes: look, write the own file, pause, look again, and withdraw the file when a rival has
 * appeared. An attempt does not wait for a holder to finish, so the caller has to repeat it.
 */
#include "media/database/sqlite/directorylock.h"

#include "base/fthread.h"
#include "base/fuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Quelmarsh::Sqlite
{

namespace
{

constexpr mode_t kFolderMode = 0777;
constexpr mode_t kFileMode = 0644;
// Between writing the own file and looking again, so that a rival that listed the
// folder just before has written its file too.
constexpr int32 kSettleMs = 2;

// Flushes the file system that holds the open descriptor.
void flushFileSystemOf(int descriptor)
{
    if (descriptor >= 0) ::syncfs(descriptor);
}

} // namespace

std::string DirectoryLock::nameCharacters(const uint8 (&id)[16])
{
    std::string name;
    uint32 value = 0;
    int32 bits = 0;
    for (int32 bit = 0; bit < 128; ++bit)
    {
        // 128 bits make 25 characters of five bits and a last one of three. An id whose byte 0 is
        // 0x21 and whose other bytes are 0 has bits 0 and 5 set, so its name is "11" followed by
        // 24 zeros.
        const uint32 set = (id[bit / 8] >> (bit % 8)) & 1u;
        value |= set << bits;
        if (++bits == 5 || bit == 127)
        {
            name += static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
            value = 0;
            bits = 0;
        }
    }
    return name;
}

DirectoryLock::DirectoryLock(const std::string& databasePath, std::string ownerRecord)
    : ownerRecord(std::move(ownerRecord)), readFolder(databasePath + kReadSuffix),
      pendingFolder(databasePath + kPendingSuffix), exclusiveFolder(databasePath + kExclusiveSuffix)
{
    FUID id;
    id.generate();
    uint8 bytes[16];
    std::memcpy(bytes, id.bytes(), sizeof(bytes));
    // One name serves all three folders, and each instance makes a new one, so two connections of
    // one process exclude each other like strangers.
    lockName = nameCharacters(bytes) + ".lock";
    readFile = readFolder + "/" + lockName;
    pendingFile = pendingFolder + "/" + lockName;
    exclusiveFile = exclusiveFolder + "/" + lockName;
    makeFolder(readFolder);
    makeFolder(pendingFolder);
    makeFolder(exclusiveFolder);
}

void DirectoryLock::makeFolder(const std::string& folder)
{
    // Also fails when the folder exists; its mode is then left as it is.
    if (::mkdir(folder.c_str(), kFolderMode) != 0) return;
    // The umask has cut the mode the folder was made with.
    ::chmod(folder.c_str(), kFolderMode);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    flushFileSystemOf(descriptor);
    if (descriptor >= 0) ::close(descriptor);
}

std::vector<std::string> DirectoryLock::listFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return files;
    flushFileSystemOf(::dirfd(directory));
    while (const dirent* entry = ::readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        files.push_back(folder + "/" + entry->d_name);
    }
    ::closedir(directory);
    return files;
}

void DirectoryLock::removeFile(const std::string& path)
{
    ::unlink(path.c_str());
}

void DirectoryLock::writeLockFile(const std::string& path) const
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_SYNC | O_CLOEXEC, kFileMode);
    if (descriptor < 0) return;
    // The umask must not keep other users from reading the owner record.
    ::fchmod(descriptor, kFileMode);
    size_t written = 0;
    while (written < ownerRecord.size())
    {
        const ssize_t count = ::write(descriptor, ownerRecord.data() + written, ownerRecord.size() - written);
        // A short or failed write still leaves the file in place, and its name alone is enough to
        // count as a lock.
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

std::vector<std::string> DirectoryLock::lockFiles() const
{
    std::vector<std::string> files = listFiles(exclusiveFolder);
    for (const std::string* folder : {&pendingFolder, &readFolder})
    {
        std::vector<std::string> more = listFiles(*folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    return files;
}

bool DirectoryLock::holdsNoForeignFile(const std::vector<std::string>& files, const std::string& own)
{
    return files.empty() || (files.size() == 1 && files.front() == own);
}

bool DirectoryLock::tryReadLock()
{
    const std::vector<std::string> exclusive = listFiles(exclusiveFolder);
    if (!holdsNoForeignFile(exclusive, exclusiveFile)) return false;
    // Past the check, the one entry can only be the own file: a writer that turns to reading steps
    // down by dropping it.
    if (!exclusive.empty()) removeFile(exclusiveFile);
    const std::vector<std::string> pending = listFiles(pendingFolder);
    if (!holdsNoForeignFile(pending, pendingFile)) return false;
    if (!pending.empty()) removeFile(pendingFile);
    writeLockFile(readFile);
    return true;
}

bool DirectoryLock::tryPendingLock()
{
    return tryPending(false);
}

// The first pass writes and then calls the check pass, which never writes, so the recursion is one
// level deep. If two writers find the folder empty and both write before either looks again, both
// count two files, refuse and remove their own; neither wins until a later attempt.
bool DirectoryLock::tryPending(bool checkPass)
{
    if (!holdsNoForeignFile(listFiles(exclusiveFolder), exclusiveFile)) return false;
    const std::vector<std::string> pending = listFiles(pendingFolder);
    if (pending.size() > 1) return false;
    if (pending.size() == 1)
    {
        if (pending.front() != pendingFile) return false;
        // Already announced by an earlier attempt, so there is nothing to write or to settle.
        if (!checkPass) return true;
        removeFile(readFile);
        removeFile(exclusiveFile);
        return true;
    }
    // The own file is missing: it could not be written, so nothing is held.
    if (checkPass) return false;
    writeLockFile(pendingFile);
    Base::Thread::sleepMs(kSettleMs);
    if (tryPending(true)) return true;
    removeFile(pendingFile);
    return false;
}

bool DirectoryLock::tryExclusiveLock()
{
    return tryExclusive(false);
}

// Unlike in tryPending, an own file found here does not end the first pass: it is written and
// checked again. Own read and pending files do not stand in the way and are dropped only once the
// lock is granted.
bool DirectoryLock::tryExclusive(bool checkPass)
{
    const std::vector<std::string> exclusive = listFiles(exclusiveFolder);
    if (!holdsNoForeignFile(exclusive, exclusiveFile)) return false;
    const std::vector<std::string> read = listFiles(readFolder);
    if (!holdsNoForeignFile(read, readFile)) return false;
    const std::vector<std::string> pending = listFiles(pendingFolder);
    if (!holdsNoForeignFile(pending, pendingFile)) return false;
    if (checkPass)
    {
        if (exclusive.empty()) return false; // the own file could not be written
        if (!read.empty()) removeFile(readFile);
        if (!pending.empty()) removeFile(pendingFile);
        return true;
    }
    writeLockFile(exclusiveFile);
    Base::Thread::sleepMs(kSettleMs);
    if (tryExclusive(true)) return true;
    // The pending file stays, so new readers remain shut out while the caller tries again.
    removeFile(exclusiveFile);
    return false;
}

void DirectoryLock::releaseRead()
{
    removeFile(readFile);
}

void DirectoryLock::releasePending()
{
    removeFile(pendingFile);
}

void DirectoryLock::releaseExclusive()
{
    removeFile(exclusiveFile);
}

} // namespace Quelmarsh::Sqlite
