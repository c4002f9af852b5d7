/*
 * Splits resource texts into five parts and joins them again. The URI-text constructor and
 * fromString cut views out of the text into a Parts and hand it to assign, which decodes,
 * lower-cases the scheme and normalizes the path; only network paths skip this and go straight to
 * setPath. The views point into the caller's text or a local copy, so assign has to run while that
 * text lives. toString and toArchiveString write the stored parts back, the latter finding the
 * archive through queryItems.
 */
#include "core/uri.h"

#include "core/texttovalue.h"

#include <algorithm>

namespace Quelmarsh::Core
{

namespace
{

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Gives 0 to 15, or -1 for anything that is no hex digit, which percentDecode takes as the sign to
// leave the '%' alone.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A letter and ':' followed by the end of the text or by a '/'.
bool startsWithDrive(StringView text)
{
    return text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':' &&
           (text.size() == 2 || text[2] == '/');
}

enum class SchemeSplit
{
    kNone,
    kFound,
    kRejected
};

// Takes "scheme:" off the front of the rest when there is one.
SchemeSplit splitScheme(StringView& rest, StringView& scheme)
{
    const std::size_t colon = rest.find(':');
    if (colon == StringView::npos) return SchemeSplit::kNone;
    // A leading ':' counts as an empty scheme: it is dropped and the scheme stays empty.
    if (colon == 0)
    {
        rest.remove_prefix(1);
        return SchemeSplit::kFound;
    }
    // A '/' before the colon means the colon belongs to a path, as in "a/b:c", so there is no
    // scheme to check or reject.
    if (rest.substr(0, colon).find('/') != StringView::npos) return SchemeSplit::kNone;
    const StringView candidate = rest.substr(0, colon);
    if (!isAsciiLetter(candidate[0]) || !std::all_of(candidate.begin(), candidate.end(), isSchemeCharacter))
        return SchemeSplit::kRejected;
    scheme = candidate;
    rest.remove_prefix(colon + 1);
    return SchemeSplit::kFound;
}

// Cuts the rest at the first `mark`: the part before it is answered, the rest starts
// after it; without the mark the whole rest is answered and the rest becomes empty.
StringView takeUntil(StringView& rest, char mark)
{
    const std::size_t at = rest.find(mark);
    const StringView part = rest.substr(0, at);
    rest = at == StringView::npos ? StringView() : rest.substr(at + 1);
    return part;
}

} // namespace

struct URI::Parts
{
    StringView scheme;
    StringView authority;
    StringView path;
    StringView query;
    StringView fragment;
};

String percentDecode(StringView text)
{
    String decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must lie inside the text, so a trailing "%4" stays as it is. "%20" gives 2 *
        // 16 + 0 = 32, a blank. Decoded bytes are not looked at again: "%2541" becomes "%41", not
        // "A".
        if (text[i] == '%' && i + 2 < text.size())
        {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0)
            {
                decoded += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

URI::URI(StringView text, bool* accepted)
{
    Parts parts;
    StringView rest = trimBlanks(text);
    bool ok = splitScheme(rest, parts.scheme) != SchemeSplit::kRejected;
    if (ok)
    {
        if (rest.starts_with("//"))
        {
            rest.remove_prefix(2);
            // The authority runs to the next '/', which stays with the path: "//host/p" gives
            // "host" and "/p". Without a '/' the whole rest is authority and the path is empty.
            const std::size_t slash = rest.find('/');
            parts.authority = rest.substr(0, slash);
            rest = slash == StringView::npos ? StringView() : rest.substr(slash);
        }
        // The order of the cuts matters: "/a?x=1#top" gives path "/a", query "x=1" and fragment
        // "top", while "/a#top" has no '?' and stays a path as a whole.
        parts.path = takeUntil(rest, '?');
        parts.query = takeUntil(rest, '#');
        parts.fragment = rest;
        assign(parts);
    }
    if (accepted) *accepted = ok;
}

URI URI::fromString(StringView text)
{
    URI uri;
    if (text.starts_with("//") || text.starts_with("\\\\"))
    {
        // A network path is taken whole, before any search for a scheme or archive, because its
        // leading "//" would otherwise be read as the start of an archive part.
        uri.setPath(text);
        return uri;
    }
    String copy(text);
    std::replace(copy.begin(), copy.end(), '\\', '/');
    const bool drive = startsWithDrive(copy);
    // With a '/' in front, splitScheme sees a slash before the colon and does not take the drive
    // letter for a scheme. The slash is removed again after assign.
    if (drive) copy.insert(copy.begin(), '/');

    Parts parts;
    StringView rest = trimBlanks(copy);
    if (splitScheme(rest, parts.scheme) == SchemeSplit::kRejected) return uri;
    StringView archive;
    if (rest.starts_with("//"))
    {
        rest.remove_prefix(1);
        if (const std::size_t pair = rest.find("//"); pair != StringView::npos)
        {
            archive = rest.substr(0, pair);
            rest.remove_prefix(pair + 1);
        }
        else if (const std::size_t slash = rest.find('/', 1); slash != StringView::npos)
        {
            archive = rest.substr(0, slash);
            rest.remove_prefix(slash);
        }
        else
        {
            archive = rest;
            rest = "/";
        }
    }
    // Whatever follows a '?' in the member path is dropped, since the query is needed for the
    // archive.
    parts.path = rest.substr(0, rest.find('?'));
    // The kept slash goes only when it is the sole one: "/data.zip" becomes "data.zip", but
    // "/dir/data.zip" and "/C:/x.zip" keep theirs.
    if (archive.rfind('/') == 0) archive.remove_prefix(1);
    parts.query = archive;
    uri.assign(parts);

    if (drive && !uri.pathPart.isEmpty()) uri.pathPart = Path(StringView(uri.pathPart.text()).substr(1));
    // The item name is added after assign has decoded the archive text, and only when there is an
    // archive, so plain paths keep an empty query.
    if (!uri.queryPart.empty()) uri.queryPart.insert(0, "archive=");
    return uri;
}

// Decoding comes after the split, so an encoded delimiter such as "%3F" in a path ends up as plain
// text and does not start the query.
void URI::assign(const Parts& parts)
{
    schemePart = percentDecode(parts.scheme);
    for (char& c : schemePart)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    authorityPart = percentDecode(parts.authority);
    setPath(parts.path);
    queryPart = percentDecode(parts.query);
    fragmentPart = percentDecode(parts.fragment);
}

void URI::setPath(StringView text)
{
    pathPart = Path(percentDecode(text)).lexicallyNormal();
}

String URI::toString() const
{
    const String& path = pathPart.text();
    String text;
    // The extra 8 covers the separators, which come to six at most: ':', "//", '/', '?' and '#'.
    text.reserve(schemePart.size() + authorityPart.size() + path.size() + queryPart.size() +
                 fragmentPart.size() + 8);
    if (!schemePart.empty()) (text += schemePart) += ':';
    // A path without a leading '/' needs one after an authority, or "host" and "a" would run
    // together as "hosta". A drive path gets one too, so that "C:" does not read back as a scheme.
    if (!authorityPart.empty())
    {
        (text += "//") += authorityPart;
        if (!path.empty() && path[0] != '/') text += '/';
    }
    else if (pathPart.hasRootName() && !path.starts_with('/'))
        text += '/';
    else if (!pathPart.hasRootName() && schemePart.empty())
    {
        const StringView first = StringView(path).substr(0, StringView(path).find('/'));
        if (first.find(':') != StringView::npos)
            text += "./"; // so that the segment does not read back as a scheme
    }
    text += path;
    if (!queryPart.empty()) (text += '?') += queryPart;
    if (!fragmentPart.empty()) (text += '#') += fragmentPart;
    return text;
}

String URI::toArchiveString() const
{
    if (!authorityPart.empty()) return toString();
    const QueryItems items = queryItems();
    const auto found = items.find("archive");
    const String archive = found == items.end() ? String() : found->second;
    const String& path = pathPart.text();

    String text;
    if (!schemePart.empty()) (text += schemePart) += ':';
    if (!archive.empty())
    {
        text += "//";
        const bool slashedDrive = archive.size() > 3 && archive[0] == '/' && isAsciiLetter(archive[1]) &&
                                  archive[2] == ':' && archive[3] == '/';
        text += slashedDrive ? StringView(archive).substr(1) : StringView(archive);
        if (schemePart == "vfs" && !path.empty())
            text += '/'; // archive path and member path are separated by two slashes
    }
    if (!path.empty())
    {
        if (!text.empty() && path[0] != '/') text += '/';
        // "/C:/a" is written as "C:/a" only when nothing stands before it; after a scheme or
        // archive the slash is needed as separator.
        const bool slashedDrive = path[0] == '/' && startsWithDrive(StringView(path).substr(1));
        text += slashedDrive && text.empty() ? StringView(path).substr(1) : StringView(path);
    }
    return text;
}

URI::QueryItems URI::queryItems() const
{
    QueryItems items;
    StringView rest = queryPart;
    while (true)
    {
        // The piece is stored before the end is tested, so an empty query gives one item with
        // empty name and value, and so does the tail of "a=1&". A piece without '=' gets an empty
        // value.
        const std::size_t end = rest.find_first_of("&;");
        const StringView piece = rest.substr(0, end);
        const std::size_t equals = piece.find('=');
        const StringView name = piece.substr(0, equals);
        StringView value;
        if (equals != StringView::npos)
        {
            value = piece.substr(equals + 1);
            value = value.substr(0, value.find('=')); // parts after a second '=' are dropped
        }
        items.insert_or_assign(String(name), String(value));
        if (end == StringView::npos) break;
        rest.remove_prefix(end + 1);
    }
    return items;
}

} // namespace Quelmarsh::Core
