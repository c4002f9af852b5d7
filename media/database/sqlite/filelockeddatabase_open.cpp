/*
 * Clears the way to a shared database whose lock files may have been left behind on the network.
 * waitForNetworkLocks alternates timed attempts at the pending and exclusive locks with
 * clearRemainingLockFiles, until both locks can be had or the user gives the database up.
 * isForeignLockFile reads the owner stored in a lock file to decide whether the user must be asked
 * about it. removeOwnLockFiles is a separate path that asks nothing and waits for nothing. Both
 * paths need a file system instance and userInformation.
 */
#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "media/database/sqlite/directorylock.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/service/varnholdaccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Quelmarsh::Sqlite
{

namespace
{

// The bytes of a lock file; false when it cannot be opened (errno tells why).
bool readLockFile(const std::string& file, std::string& bytes)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bytes.clear();
    char block[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, block, sizeof(block))) > 0)
        bytes.append(block, size_t(count));
    ::close(descriptor);
    return true;
}

void showStatus(const char16* text)
{
    // The access scope ends with this call, so it is not held through the pause between two tries.
    QmMedia::VarnholdAccess access;
    access.updateSplashText(text);
}

// Tries the lock every pause until it is granted or the wait has run out, showing the
// whole seconds left after each failed try.
template <class Attempt>
bool waitForLock(Attempt attempt)
{
    const FileLockedDatabase::Waits& waits = FileLockedDatabase::waits();
    const uint64 start = getSystemTimeMs();
    for (;;)
    {
        // Tried before the clock is read, so even a wait of 0 ms gets one attempt.
        if (attempt()) return true;
        const int64 elapsed = int64(getSystemTimeMs() - start);
        if (elapsed >= waits.lockWaitMs) return false;
        String status;
        // The division drops the fraction: with a wait of 10000 ms and 2500 ms gone, 7500 / 1000
        // shows 7.
        status.printf("Unlocking Network Databases, waiting ... %d",
                      int((waits.lockWaitMs - elapsed) / 1000));
        status.toWideString();
        showStatus(status.text16());
        Base::Thread::sleepMs(waits.attemptPauseMs);
    }
}

} // namespace

void FileLockedDatabase::removeOwnLockFiles()
{
    if (!FNFileSystem::instance() || !userInformation) return;
    DirectoryLock probe(path.toUtf8String(), {});
    for (const std::string& file : probe.lockFiles())
    {
        std::string bytes;
        UserInformation owner;
        // A file that cannot be opened or parsed stays, because its owner is unknown here.
        if (readLockFile(file, bytes) && owner.readXml(bytes.data(), bytes.size()) &&
            owner.isSameOwner(*userInformation))
            DirectoryLock::removeFile(file);
    }
}

bool FileLockedDatabase::waitForNetworkLocks(bool askUser)
{
    if (!FNFileSystem::instance() || !userInformation) return false;
    DirectoryLock probe(path.toUtf8String(), {});
    showStatus(u"Unlocking Network Databases");
    for (;;)
    {
        // The exclusive lock is tried only once the pending one is granted, and each has its own
        // full wait, so one round can last about twice lockWaitMs.
        const bool granted = waitForLock([&] { return probe.tryPendingLock(); }) &&
                             waitForLock([&] { return probe.tryExclusiveLock(); });
        // This only tests that the locks can be had, so they are given back on either outcome,
        // before any remaining files are listed.
        probe.releaseRead();
        probe.releasePending();
        probe.releaseExclusive();
        if (granted) return true;
        if (!clearRemainingLockFiles(askUser)) return false;
    }
}

// True sends waitForNetworkLocks into another round of waiting, even if files were kept; false
// means the user chose to do without the database.
bool FileLockedDatabase::clearRemainingLockFiles(bool askUser)
{
    DirectoryLock lister(path.toUtf8String(), {});
    std::vector<std::u16string> forcedHosts;
    for (const std::string& file : lister.lockFiles())
    {
        std::u16string host;
        if (askUser && isForeignLockFile(file, host, forcedHosts))
        {
            const int32 answer = askForceUnlock(host);
            // This file stays, but the others are still gone through.
            if (answer == kTryAgain) continue;
            if (answer != kForceUnlock) return false;
            // One answer covers a host: if it left two files, the second is removed without
            // another question.
            forcedHosts.push_back(host);
        }
        DirectoryLock::removeFile(file);
    }
    return true;
}

bool FileLockedDatabase::isForeignLockFile(const std::string& file, std::u16string& host,
                                           const std::vector<std::u16string>& forcedHosts)
{
    const Waits& settings = waits();
    for (int32 attempt = 0; attempt < settings.ownerReadTries; ++attempt)
    {
        if (attempt > 0) Base::Thread::sleepMs(settings.ownerReadPauseMs);
        std::string bytes;
        if (!readLockFile(file, bytes))
        {
            if (errno == ENOENT) break; // gone meanwhile
            continue;
        }
        UserInformation owner;
        if (!owner.readXml(bytes.data(), bytes.size())) break;
        if (std::find(forcedHosts.begin(), forcedHosts.end(), owner.hostName) != forcedHosts.end()) break;
        // A file of this very computer and application may belong to a run that is
        // about to let go: looked at again.
        if (owner.isSameOwner(*userInformation)) continue;
        host = owner.hostName;
        return true;
    }
    // Gone, unreadable, unparsable, already forced or still our own after the last try: the caller
    // removes such a file without asking.
    return false;
}

} // namespace Quelmarsh::Sqlite
