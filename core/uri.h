#pragma once

#include "core/path.h"
#include "core/string.h"
#include "core/stringview.h"

#include <map>

namespace Quelmarsh::Core
{

// A resource name of five parts, stored decoded: scheme (lower case), authority,
// path (lexically normal), query, fragment.
//
// Two ways in: the URI-text constructor reads the canonical form that toString writes
// ("scheme:", "//authority", path, "?query", "#fragment"; a '#' counts only after a
// '?'); fromString also takes plain, drive-letter and network paths, backslashes and
// the archive form, folding the archive part into the query item "archive". Only a
// bad scheme rejects a text. Nothing is percent-encoded on the way out.
class URI
{
public:
    using QueryItems = std::map<String, String>;

    URI() = default;
    // A rejected text leaves all five parts empty and sets *accepted to false.
    explicit URI(StringView text, bool* accepted = nullptr);
    static URI fromString(StringView text);

    const String& scheme() const { return schemePart; }
    const String& authority() const { return authorityPart; }
    const Path& path() const { return pathPart; }
    const String& query() const { return queryPart; }
    const String& fragment() const { return fragmentPart; }
    String& scheme() { return schemePart; }
    String& authority() { return authorityPart; }
    String& query() { return queryPart; }
    String& fragment() { return fragmentPart; }
    // Percent-decodes the text and stores its lexically normal path.
    void setPath(StringView text);

    String toString() const;
    // scheme, "//", the archive path of the query item "archive", the member path.
    String toArchiveString() const;
    // Items split at '&' and ';', name and value at '='; a later name wins.
    QueryItems queryItems() const;

    bool operator==(const URI& other) const = default;

private:
    struct Parts;
    void assign(const Parts& parts);

    String schemePart;
    String authorityPart;
    Path pathPart;
    String queryPart;
    String fragmentPart;
};

// Every "%XY" of two hex digits becomes one byte; everything else stays.
String percentDecode(StringView text);

} // namespace Quelmarsh::Core
