#pragma once

#include "base/ftypes.h"
#include "media/database/sqlite/sqliteresult.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// The folders of one database whose rows the database could not store, each with the
// failure that kept them out: a row belongs to the folder that lists it (its path's
// parent folder). A folder stays here until a later scan of it is stored whole, which
// its writer confirms (forgetWritten); lookups of it or above it say why their answer
// is short, and every new failure counts towards its rescans. Paths are UTF-8 texts;
// thread-safe.
class UnwrittenFolders
{
public:
    // A row that was not stored: its path and when its work item was made
    // (getSystemTimeMs).
    struct Row
    {
        std::string path;
        uint64 madeAt = 0;
    };
    // A folder with the failures counted for it so far.
    struct Counted
    {
        std::string folder;
        int32 failures = 0;
    };

    // Counts one failure for the folder of each row (a folder once per call); answers
    // the folders with their new counts, in the order first met.
    std::vector<Counted> note(const std::vector<Row>& rows, const Sqlite::Failure& failure);
    // Forgets the folder unless one of its rows made at or after since failed.
    void forgetWritten(const std::string& folder, uint64 since);
    bool contains(const std::string& folder);
    // The failure of a folder that is one of the paths or lies below one; none when all
    // of them were stored.
    std::optional<Sqlite::Failure> failureAtOrBelow(const std::vector<std::string>& paths);

    // The folder that lists the path: the text before its last '/', "/" for a name at
    // the top.
    static std::string folderOf(const std::string& path);
    // The text without the '/' a folder's text may end in ("/" stays).
    static std::string withoutClosingSlash(std::string text);

private:
    struct Entry
    {
        Sqlite::Failure failure;
        uint64 lastFailedRowMadeAt = 0;
        int32 failures = 0;
    };

    std::mutex lock;
    std::map<std::string, Entry> folders; // under lock
};

} // namespace Quelmarsh::QmMedia::MediaService
