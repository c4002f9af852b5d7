#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <vector>

namespace Quelmarsh::Core
{

// UTF-8 path text with '/' separators; made from text, every backslash becomes '/'.
// Everything is decided on the bytes of the text.
//   root name: "C:", "C:/", "/C:/" (a drive), "//server/" (a network root), "/" or none
//   segments:  the root, then the non-empty pieces between slashes
class Path
{
public:
    Path() = default;
    explicit Path(StringView text);

    const String& text() const { return value; }
    uint64 length() const { return value.size(); }
    bool isEmpty() const { return value.empty(); }

    StringView rootName() const;
    bool hasRootName() const { return !rootName().empty(); }
    // After the root, without leading slashes.
    StringView relativePath() const;
    std::vector<String> segments() const;

    // Drops "." (unless alone) and resolves ".." against the segment before it. A ".."
    // right after the root is dropped: the root stays.
    Path lexicallyNormal() const;
    // Joins segments with '/', without doubling the slash of a root that ends in one.
    static Path fromSegments(const std::vector<String>& segments);

    bool operator==(const Path& other) const = default;

private:
    std::vector<StringView> segmentViews() const;
    static Path join(const std::vector<StringView>& segments);

    String value;
};

// Appends a name to a path text with exactly one '/' between them (none before the
// name when the path is empty); slashes at the name's start are dropped.
void appendPathComponent(String& path, StringView name);

} // namespace Quelmarsh::Core
