/*
 * Keeps a path as text with forward slashes and works on it purely as text, without asking the
 * file system. The root is split off first and the rest is cut at slashes; normalizing filters
 * those pieces and join puts them together again. The pieces are views into the path's own text,
 * so they must not outlive it or a change to it.
 */
#include "core/path.h"

#include <algorithm>

namespace Quelmarsh::Core
{

namespace
{

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "C:", "/C:", "C:/..." or "/C:/...": the length of the drive root, or 0.
std::size_t driveRootLength(StringView text)
{
    const std::size_t letter = !text.empty() && text[0] == '/' ? 1 : 0;
    if (text.size() < letter + 2 || !isAsciiLetter(text[letter]) || text[letter + 1] != ':') return 0;
    if (text.size() == letter + 2) return text.size();
    // A drive must be followed by a slash or the end: "C:/x" gives 3, "/C:/x" gives 4, and "C:x"
    // gives 0 and counts as relative.
    return text[letter + 2] == '/' ? letter + 3 : 0;
}

} // namespace

Path::Path(StringView text) : value(text)
{
    std::replace(value.begin(), value.end(), '\\', '/');
}

StringView Path::rootName() const
{
    const StringView text = value;
    // Tested before the plain slash, otherwise "/C:/x" would yield just "/".
    if (const std::size_t drive = driveRootLength(text)) return text.substr(0, drive);
    // "//host/share" gives "//host/"; "//host" has no further slash and falls through to "/".
    if (text.size() >= 4 && text.starts_with("//"))
        if (const std::size_t slash = text.find('/', 2); slash != StringView::npos)
            return text.substr(0, slash + 1);
    if (text.starts_with('/')) return text.substr(0, 1);
    return {};
}

StringView Path::relativePath() const
{
    StringView rest = StringView(value).substr(rootName().size());
    const std::size_t first = rest.find_first_not_of('/');
    return first == StringView::npos ? StringView() : rest.substr(first);
}

std::vector<StringView> Path::segmentViews() const
{
    std::vector<StringView> result;
    if (const StringView root = rootName(); !root.empty()) result.push_back(root);
    StringView rest = relativePath();
    while (!rest.empty())
    {
        const std::size_t slash = rest.find('/');
        // Empty pieces are dropped, so "/a//b/" yields "/", "a" and "b".
        if (const StringView piece = rest.substr(0, slash); !piece.empty()) result.push_back(piece);
        if (slash == StringView::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return result;
}

std::vector<String> Path::segments() const
{
    const std::vector<StringView> views = segmentViews();
    return {views.begin(), views.end()};
}

Path Path::lexicallyNormal() const
{
    const std::vector<StringView> parts = segmentViews();
    const bool rooted = hasRootName();
    std::vector<StringView> normal;
    normal.reserve(parts.size());
    for (const StringView part : parts)
    {
        // A path that is just "." stays as it is instead of becoming empty.
        if (part == "." && parts.size() > 1) continue;
        if (part == "..")
        {
            if (rooted && normal.size() == 1) continue; // the root stays: a rooted path never climbs above it
            // A ".." cancels the name before it, but not another "..": "a/../../b" becomes "../b",
            // while "/a/../../b" becomes "/b".
            if (!normal.empty() && normal.back() != "..")
            {
                normal.pop_back();
                continue;
            }
        }
        normal.push_back(part);
    }
    return join(normal);
}

Path Path::fromSegments(const std::vector<String>& segments)
{
    return join(std::vector<StringView>(segments.begin(), segments.end()));
}

Path Path::join(const std::vector<StringView>& segments)
{
    std::size_t length = 0;
    for (const StringView segment : segments)
        length += segment.size() + 1;
    String text;
    text.reserve(length);
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        text += segments[i];
        // A root such as "/" or "C:/" brings its own slash, so none is added after it.
        if (i + 1 < segments.size() && !segments[i].ends_with('/')) text += '/';
    }
    return Path(text);
}

void appendPathComponent(String& path, StringView name)
{
    // Leading slashes of the name are dropped, so "a" plus "//b" gives "a/b", and a name of
    // slashes alone leaves the path unchanged.
    const std::size_t first = name.find_first_not_of('/');
    name = first == StringView::npos ? StringView() : name.substr(first);
    if (!path.empty() && path.back() != '/' && !name.empty()) path += '/';
    path += name;
}

} // namespace Quelmarsh::Core
