/*
 * Builds the derived file-system operations on the pure virtual ones. The type questions go
 * through type, isEmpty through iterate or size, and glob through globRegEx, which filters what
 * iterate delivers. Errors of these lower calls are handed up unchanged. The lower calls are
 * virtual, so overriding one also changes what is built on it.
 */
#include "system/fs/filesystembase.h"

#include "system/fs/glob.h"
#include "system/fs/wholematch.h"

#include <optional>

namespace Quelmarsh::FS
{

namespace
{

// The last component of an entry's path; empty for a root.
Core::String lastComponent(const Core::Path& path)
{
    Core::StringView rest = path.relativePath();
    // Without this, "a/b/" would give an empty name, as nothing follows its last slash; now "a/b"
    // remains and "b" is returned.
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    return Core::String(slash == Core::StringView::npos ? rest : rest.substr(slash + 1));
}

Result<bool> isOfType(const FilesystemBase& fs, const Core::Path& path, bool followSymlinks, FileType wanted)
{
    const Result<FileType> found = fs.type(path, followSymlinks);
    if (!found) return found.error();
    return found.value() == wanted;
}

} // namespace

Core::Path FilesystemBase::absolute(const Core::Path& path) const
{
    if (path.hasRootName()) return path;
    Core::String joined = currentDirectory().text();
    const Core::String& relative = path.text();
    if (!joined.empty() && joined.back() == '/')
    {
        const std::size_t first = relative.find_first_not_of('/');
        // A relative text that is empty or only slashes adds nothing, and the current directory is
        // returned as it is.
        if (first != Core::String::npos) joined.append(relative, first);
    }
    else if (!relative.empty())
    {
        // "/home" gives "/home/a" for both "a" and "/a". Nothing is normalised, so a ".." stays in
        // the path.
        if (relative.front() != '/') joined += '/';
        joined += relative;
    }
    return Core::Path(joined);
}

// Links are followed, so a link to a file answers true here and in isSymlink as well.
Result<bool> FilesystemBase::isFile(const Core::Path& path) const
{
    return isOfType(*this, path, true, kRegular);
}

Result<bool> FilesystemBase::isDirectory(const Core::Path& path) const
{
    return isOfType(*this, path, true, kDirectory);
}

Result<bool> FilesystemBase::isSymlink(const Core::Path& path) const
{
    return isOfType(*this, path, false, kSymlink);
}

Result<bool> FilesystemBase::isOther(const Core::Path& path) const
{
    // Asked first so that a missing object answers false, whatever type would report for it.
    const Result<bool> present = exists(path);
    if (!present) return present.error();
    if (!present.value()) return false;
    const Result<FileType> found = type(path, true);
    if (!found) return found.error();
    // kNone and kUnknown pass as well, so an object of unrecognised kind counts as other.
    return found.value() != kRegular && found.value() != kDirectory && found.value() != kSymlink;
}

Result<bool> FilesystemBase::isEmpty(const Core::Path& path) const
{
    const Result<bool> folder = isDirectory(path);
    if (!folder) return folder.error();
    if (folder.value())
    {
        bool metEntry = false;
        // The callback stops at the first entry, so a large folder is not read through. This
        // relies on iterate reporting success when it is stopped that way.
        const Result<> listed = iterate(path, IterationOption{},
                                        [&](const FilesystemBase&, const DirectoryEntry&)
                                        {
                                            metEntry = true;
                                            return false;
                                        });
        if (!listed) return listed.error();
        return !metEntry;
    }
    const Result<uint64> bytes = size(path);
    if (!bytes) return bytes.error();
    return bytes.value() == 0;
}

Result<DirectoryEntries> FilesystemBase::glob(const Core::Path& folder, const Core::String& pattern,
                                              IterationOption options) const
{
    // For example, "a?.txt" becomes "a.\.txt".
    return globRegEx(folder, globToRegEx(pattern), options);
}

Result<DirectoryEntries> FilesystemBase::globRegEx(const Core::Path& folder, const Core::String& expression,
                                                   IterationOption options) const
{
    const Result<WholeMatch> compiled = WholeMatch::compile(expression);
    if (!compiled) return compiled.error();

    DirectoryEntries kept;
    // The callback can answer just true or false, so a failed match is kept here, stops the
    // listing and is returned afterwards.
    std::optional<Error> matchFailure;
    const Result<> listed = iterate(folder, options,
                                    [&](const FilesystemBase&, const DirectoryEntry& entry)
                                    {
                                        // The folder part is not compared, so in a recursive
                                        // listing "*.txt" also finds "sub/b.txt".
                                        const Result<bool> matched =
                                            compiled.value().matches(lastComponent(entry.path));
                                        if (!matched) matchFailure = matched.error();
                                        if (matched && matched.value()) kept.push_back(entry);
                                        return matched.ok();
                                    });
    if (!listed) return listed.error();
    if (matchFailure) return *matchFailure;
    return kept;
}

Result<std::shared_ptr<IMonitor>> FilesystemBase::createMonitor() const
{
    return Error::generic("no monitor available");
}

} // namespace Quelmarsh::FS
