/*
 * Decides whether a folder needs scanning by comparing a checksum of its matching entries with the
 * one stored from an earlier run. hasChanged computes the checksum first, then takes the lock,
 * loads the stored array if needed, and replaces and saves the entry when it differs. The public
 * methods that use the array lock and then call loadLocked, so whichever comes first reads the
 * file.
 */
#include "media/service/scanning/folderchecksums.h"

#include "cm/cmorderedarray.h"
#include "core/fnv1a.h"
#include "core/uri.h"
#include "framework/services/logentry.h"
#include "framework/streams/fnewarchive.h"
#include "media/service/objectfilewithbackup.h"
#include "media/service/scanning/globchecksum.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"

#include <exception>
#include <string_view>

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

namespace
{

constexpr const char8* kResultLine = "                 globCheckSumHasChanged Path: %s ---> %s\n";

ObjectFileWithBackup checksumFile()
{
    return {FolderChecksums::kFileName, FolderChecksums::kNewFileName, FolderChecksums::kBackupFileName};
}

// Chains the time onto the running hash. The bytes are taken by shifting, so the result does not
// depend on the machine's byte order: 258 seconds gives 2, 1 and six zeros.
uint64 mixSeconds(uint64 hash, int64 seconds)
{
    char8 bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char8>(static_cast<uint64>(seconds) >> (8 * i));
    return Core::fnv1a64(std::string_view(bytes, sizeof bytes), hash);
}

} // namespace

std::optional<uint64> computeFolderChecksum(const std::string& folder, const std::string& expression,
                                            ILogWriter* log)
{
    FS::FilesystemBase* files = FS::resolveDefault();
    if (!files) return std::nullopt;
    const FS::Result<FS::DirectoryEntries> listed =
        files->globRegEx(Core::Path(folder), expression, FS::kRecursive);
    if (!listed)
    {
        logPrintf(log, "FileSystemCache_checksumLastWrite_lastWriteTime FS:glob Error with Path: %s\n",
                  folder.c_str());
        return std::nullopt;
    }

    // A listing without entries returns this start value, which is a valid checksum and not a
    // failure.
    uint64 checksum = Core::kFnv1a64OffsetBasis;
    for (const FS::DirectoryEntry& entry : listed.value())
    {
        try
        {
            const std::string& path = entry.path.text();
            if (path.empty())
            {
                logPrintf(log, "FileSystemCache_checksumLastWrite_lastWriteTime Error empty Path!\n");
                continue;
            }
            const FS::Result<FS::TimePoint> written = files->lastModified(entry.path);
            if (!written)
            {
                logPrintf(log, "FileSystemCache_checksumLastWrite_lastWriteTime Error with Path: %s\n",
                          path.c_str());
                return std::nullopt;
            }
            // Fractions of a second are cut off: a count of 2500000 gives 2.
            const int64 seconds = written.value().time_since_epoch().count() / 1000000;
            // The time goes in before the path, and each result seeds the next entry. Changing
            // this order would make stored checksums mismatch and have their folders scanned
            // again.
            checksum = Core::fnv1a64(path, mixSeconds(checksum, seconds));
            if (gLogLevel > 3)
                logPrintf(log, "FileSystemCache_checksumLastWrite lastWriteTime: %12lld path: %s\n",
                          static_cast<long long>(seconds), path.c_str());
        }
        catch (const std::exception& error)
        {
            logPrintf(log, "FileSystemCache_checksumLastWrite ERROR - Exception: %s\n", error.what());
        }
    }
    if (gLogLevel > 3)
        logPrintf(log, "FileSystemCache_checksumLastWrite final checksum: %llu\n",
                  static_cast<unsigned long long>(checksum));
    return checksum;
}

FolderChecksums::~FolderChecksums()
{
    if (checksums) checksums->release();
}

bool FolderChecksums::hasChanged(const std::string& folder, const std::string& expression, ILogWriter* log)
{
    logPrintf(log, "FileSystemCache::globCheckSumHasChanged Filter: %s Path: %s\n", expression.c_str(),
              folder.c_str());
    const std::string path = Core::URI::fromString(folder).path().text();
    const std::optional<uint64> checksum = computeFolderChecksum(path, expression, log);
    if (!checksum)
    {
        logPrintf(log, kResultLine, path.c_str(), "Error - Will Scan!!!");
        return true;
    }

    // Serves as the search key and, if needed, as the new entry. It must end up either released
    // here or added to the array, which then owns it.
    auto* fresh = new GlobChecksum(path, *checksum);
    FGuard guard(lock);
    loadLocked();
    const int32 index = checksums->findIndex(fresh);
    // The cast relies on readFile having removed elements of other classes.
    if (index >= 0 && static_cast<GlobChecksum*>(checksums->at(index))->getChecksum() == *checksum)
    {
        fresh->release();
        logPrintf(log, kResultLine, path.c_str(), "unchanged - No Action.");
        return false;
    }
    // The outdated entry goes before the new one is added, so the two never stand side by side.
    // From here on index only tells the log whether there was one.
    if (index >= 0) checksums->removeAt(index);
    checksums->add(fresh);
    // save takes the lock again while this method holds it, so the lock has to be re-entrant.
    save();
    logPrintf(log, kResultLine, path.c_str(),
              index >= 0 ? "changed - Will Scan!!!" : "not found - Will Scan!!!");
    return true;
}

void FolderChecksums::load()
{
    FGuard guard(lock);
    loadLocked();
}

// The caller must hold the lock.
void FolderChecksums::loadLocked()
{
    // A non-null array marks the load as done, even when no file could be read; the file is not
    // tried again.
    if (checksums) return;
    checksums = new CmOrderedArray(0, -1);
    checksums->setOwnership(CmContainer::kOwned);
    checksumFile().load([this](const char16* name) { return readFile(name); });
}

bool FolderChecksums::readFile(const char16* name)
{
    // Starting empty keeps entries of an earlier attempt from mixing with those of the file read
    // now.
    checksums->removeAll();
    const bool read = FNewArchive::loadObjectFile(name, checksums);
    // The elements belong to the array whatever the file said; other classes go.
    checksums->setOwnership(CmContainer::kOwned);
    // Runs backwards because removeAt shifts the later elements, which have been checked by then.
    for (int32 i = checksums->getCount() - 1; i >= 0; --i)
        if (!checksums->at(i)->isTypeOf(GlobChecksum::getFClassID(), false)) checksums->removeAt(i);
    return read;
}

bool FolderChecksums::save()
{
    FGuard guard(lock);
    // Without this, a save before the first load would have no array to write.
    loadLocked();
    return checksumFile().save(checksums);
}

std::vector<std::pair<std::string, uint64>> FolderChecksums::entries()
{
    FGuard guard(lock);
    loadLocked();
    std::vector<std::pair<std::string, uint64>> pairs;
    for (int32 i = 0; i < checksums->getCount(); ++i)
    {
        auto* entry = static_cast<GlobChecksum*>(checksums->at(i));
        // Copies the values, so the result stays valid after the lock is released and entries are
        // replaced.
        pairs.emplace_back(entry->getPath(), entry->getChecksum());
    }
    return pairs;
}

} // namespace Quelmarsh::QmMedia::MediaService
