/*
 * Finds the root at the front of a path as a view into the caller's text, which must outlive it;
 * only forward slashes count, so backslashes have to be normalised first.
 */
#include "server/pathroots.h"

#include <algorithm>

namespace Quelmarsh::Zentrome
{
namespace
{

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

void normalizePathSeparators(std::string& text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
}

std::string_view pathRoot(std::string_view text)
{
    const std::size_t start = !text.empty() && text.front() == '/' ? 1 : 0;
    const std::string_view rest = text.substr(start);
    if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':')
    {
        // "C:" and "/C:" are roots as a whole, while "/C:/dir" gives "/C:/".
        if (rest.size() == 2) return text;
        if (rest[2] == '/') return text.substr(0, start + 3);
    }
    // "//host/share" gives "//host/"; without a further slash only "/" is returned.
    if (text.size() > 3 && text.starts_with("//"))
        if (const std::size_t slash = text.find('/', 2); slash != std::string_view::npos)
            return text.substr(0, slash + 1);
    if (text.starts_with('/')) return text.substr(0, 1);
    return {};
}

} // namespace Quelmarsh::Zentrome
