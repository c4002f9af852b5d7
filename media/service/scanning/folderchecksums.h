#pragma once

#include "base/flock.h"
#include "base/ftypes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
class CmOrderedArray;
class ILogWriter;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// The FNV-1a 64 checksum over the entries below the folder whose names match the
// expression (recursive, links to folders not followed), in the order the listing
// gives them: per entry its last-write time in whole seconds (8 bytes, least
// significant first), then its path bytes. None when the listing or a date read
// fails. Trace lines go to the writer above log level 3.
std::optional<uint64> computeFolderChecksum(const std::string& folder, const std::string& expression,
                                            ILogWriter* log);

// The stored folder checksums of the file "scannedChecksums3" (with the companions
// "_NEW" while a save writes and "_BAK" while it replaces the file), loaded on first
// use and written after every change. Safe to use from every scanner thread: the lock
// serialises the lookups, updates and file writes, the checksums are computed
// outside it.
class FolderChecksums
{
public:
    static constexpr const char16* kFileName = u"scannedChecksums3";
    static constexpr const char16* kNewFileName = u"scannedChecksums3_NEW";
    static constexpr const char16* kBackupFileName = u"scannedChecksums3_BAK";

    FolderChecksums() = default;
    ~FolderChecksums();
    FolderChecksums(const FolderChecksums&) = delete;
    FolderChecksums& operator=(const FolderChecksums&) = delete;

    // True when the folder (a path or URI text, UTF-8) must be scanned: its checksum is
    // new, differs from the stored one (both stored and saved) or cannot be computed
    // (the stored one is kept).
    bool hasChanged(const std::string& folder, const std::string& expression, ILogWriter* log);
    // Reads the file (or its backup) the first time; later calls do nothing.
    void load();
    // Writes every checksum; false when the file could not be written, the checksums
    // in memory staying as they are.
    bool save();

    // The stored (path, checksum) pairs in their order.
    std::vector<std::pair<std::string, uint64>> entries();

private:
    void loadLocked();
    bool readFile(const char16* name);

    Base::Thread::FLock lock{"FLock"};
    CmOrderedArray* checksums = nullptr; // under lock; made by the first load
};

} // namespace Quelmarsh::QmMedia::MediaService
