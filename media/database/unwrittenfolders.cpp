/*
 * Keeps, per folder, the latest failure to store its rows, a count of failures and the creation
 * time of the newest failed row. The writer's side adds entries through note and clears them
 * through forgetWritten, while lookups ask contains or failureAtOrBelow. Keys have no closing
 * slash, so the methods trim the paths they are given before comparing.
 */
#include "media/database/unwrittenfolders.h"

#include <algorithm>
#include <set>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The character after the prefix decides: "/a/b" lies below "/a", but "/ab" does not.
bool isAtOrBelow(const std::string& folder, const std::string& path)
{
    if (!folder.starts_with(path)) return false;
    return folder.size() == path.size() || path == "/" || folder[path.size()] == '/';
}

} // namespace

std::string UnwrittenFolders::withoutClosingSlash(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string UnwrittenFolders::folderOf(const std::string& path)
{
    const std::string text = withoutClosingSlash(path);
    // "/a/b/" gives "/a" and "/a" gives "/". A text without a slash gives an empty folder, which
    // note skips.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : text.substr(0, slash);
}

std::vector<UnwrittenFolders::Counted> UnwrittenFolders::note(const std::vector<Row>& rows,
                                                              const Sqlite::Failure& failure)
{
    std::vector<Counted> counted;
    std::set<std::string> seen;
    std::lock_guard guard(lock);
    for (const Row& row : rows)
    {
        std::string folder = folderOf(row.path);
        if (folder.empty()) continue;
        Entry& entry = folders[folder];
        entry.failure = failure;
        entry.lastFailedRowMadeAt = std::max(entry.lastFailedRowMadeAt, row.madeAt);
        // Further rows of the same folder still update its failure and time above, but not its
        // count.
        if (!seen.insert(folder).second) continue;
        ++entry.failures;
        counted.push_back({std::move(folder), entry.failures});
    }
    return counted;
}

void UnwrittenFolders::forgetWritten(const std::string& folder, uint64 since)
{
    std::lock_guard guard(lock);
    const auto found = folders.find(withoutClosingSlash(folder));
    if (found != folders.end() && found->second.lastFailedRowMadeAt < since) folders.erase(found);
}

bool UnwrittenFolders::contains(const std::string& folder)
{
    std::lock_guard guard(lock);
    return folders.contains(withoutClosingSlash(folder));
}

std::optional<Sqlite::Failure> UnwrittenFolders::failureAtOrBelow(const std::vector<std::string>& paths)
{
    std::lock_guard guard(lock);
    for (const std::string& given : paths)
    {
        const std::string path = withoutClosingSlash(given);
        // Keys that start with the path are adjacent in the sorted map, but not all lie below it:
        // "/a b" sorts between "/a" and "/a/x", so it is passed over without ending the loop.
        for (auto it = folders.lower_bound(path); it != folders.end() && it->first.starts_with(path); ++it)
            if (isAtOrBelow(it->first, path)) return it->second.failure;
    }
    return std::nullopt;
}

} // namespace Quelmarsh::QmMedia::MediaService
