/*
 * Replaces the symbolic links in a path, working through its components from left to right.
 * Components still to be read wait in pending, while finished ones gather in resolved. A link's
 * target goes back to the front of pending, so links and ".." inside it are treated like those of
 * the path itself.
 */
#include "system/platform/fs_symlinks.h"

#include "system/platform/fs_posix.h"

#include <deque>
#include <vector>

namespace Quelmarsh::FS::Platform
{

namespace
{

// As the kernel allows for one path lookup.
constexpr int kMaxLinks = 40;

std::vector<Core::String> components(const Core::String& path)
{
    std::vector<Core::String> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        // Without a further slash, min turns npos into the text's end, so start then passes the
        // size and the loop stops. Repeated slashes give no part.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

Core::String join(bool absolute, const std::vector<Core::String>& parts)
{
    Core::String text = absolute ? "/" : "";
    for (const Core::String& part : parts)
    {
        // The root's own slash is not doubled: an absolute "usr", "lib" gives "/usr/lib".
        if (!text.empty() && text.back() != '/') text += '/';
        text += part;
    }
    return text.empty() ? "." : text;
}

} // namespace

Core::String resolveSymlinks(const Core::String& path)
{
    if (path.empty()) return {};
    const std::vector<Core::String> given = components(path);
    std::deque<Core::String> pending(given.begin(), given.end());
    std::vector<Core::String> resolved;
    bool absolute = path.front() == '/';
    int linksFollowed = 0;

    while (!pending.empty())
    {
        Core::String part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..")
        {
            // "a/../../b" becomes "../b", as a relative path keeps the steps it cannot cancel;
            // "/../b" becomes "/b", as the root has no parent.
            if (!resolved.empty() && resolved.back() != "..")
                resolved.pop_back();
            else if (!absolute)
                resolved.push_back(part);
            continue;
        }
        resolved.push_back(std::move(part));
        // The count covers the whole call. Once it is reached, names are added without a lookup,
        // which ends a cycle such as a link to itself.
        if (linksFollowed == kMaxLinks) continue;

        const Core::String candidate = join(absolute, resolved);
        const Result<FileStatus> status = linkStatus(candidate);
        if (!status || status.value().type != kSymlink) continue;
        const Result<Core::String> target = readLink(candidate);
        if (!target || target.value().empty()) continue;

        ++linksFollowed;
        // A target counts from the folder holding the link, so the link's own name goes. With
        // "/a/l/x" and l pointing to "../b", resolved is left with "a", pending becomes "..", "b",
        // "x", and the result is "/b/x".
        resolved.pop_back();
        if (target.value().front() == '/')
        {
            resolved.clear();
            absolute = true;
        }
        const std::vector<Core::String> targetParts = components(target.value());
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }
    return join(absolute, resolved);
}

} // namespace Quelmarsh::FS::Platform
