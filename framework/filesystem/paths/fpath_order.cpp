/*
 * Orders, hashes and nests paths by their full texts without joining folder and name into a new
 * string. The orderings and the nesting test share the unit rule of PathUnits::compare, so they
 * agree on where '/' sorts and on case.
 */
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/pathunits.h"

#include <algorithm>

namespace Quelmarsh
{

namespace
{

int32 textLength(const char16* text)
{
    int32 length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

int32 FPath::compare(const FPath* a, const FPath* b, bool caseSensitive)
{
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    // Reads folder, optional '/' and name as one text, so folder "/a" with name "b/c" equals
    // folder "/a/b" with name "c".
    const PathUnits::FullText textA(a->folder, a->hasSeparator(), a->name);
    const PathUnits::FullText textB(b->folder, b->hasSeparator(), b->name);
    const int32 common = std::min(textA.length(), textB.length());
    // With '/' before every other unit, "/a/b" sorts before "/a b", although a space has the
    // smaller code. A folder's contents thus stay together.
    for (int32 i = 0; i < common; ++i)
        if (int32 order = PathUnits::compare(textA.at(i), textB.at(i), caseSensitive)) return order;
    return PathUnits::compareLengths(textA.length(), textB.length());
}

int32 comparePathText(const char16* a, const char16* b, int32 count, bool caseSensitive)
{
    a = a ? a : u"";
    b = b ? b : u"";
    int32 lengthA = textLength(a);
    int32 lengthB = textLength(b);
    // For "ab" and "abc", a count of 2 cuts both to two units and gives 0; a count of 3 leaves
    // lengths 2 and 3 to decide.
    if (count >= 0)
    {
        lengthA = std::min(lengthA, count);
        lengthB = std::min(lengthB, count);
    }
    const int32 common = std::min(lengthA, lengthB);
    for (int32 i = 0; i < common; ++i)
        if (int32 order = PathUnits::compare(a[i], b[i], caseSensitive)) return order;
    return PathUnits::compareLengths(lengthA, lengthB);
}

bool FPath::isEqual(const CmObject* other) const
{
    return compare(other) == 0;
}

int32 FPath::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(getFClassID(), true)) return -1;
    return compare(this, static_cast<const FPath*>(other), false);
}

int32 FPath::hash(uint32 bucketCount) const
{
    if (bucketCount == 0) return 0;
    uint32 h = 0;
    // The remainder is taken at each unit: an empty folder and name "ab" with 100 buckets give 97,
    // then (97 * 64 + 98) % 100 = 6.
    for (const String* text : {&folder, &name})
    {
        const char16* units = PathUnits::of(*text);
        for (int32 i = 0; i < text->length(); ++i)
            h = (h * 64 + units[i]) % bucketCount;
    }
    return static_cast<int32>(h);
}

bool FPath::isDescendantOf(const FPath* other) const
{
    if (!other) return false;
    const PathUnits::FullText inner(folder, hasSeparator(), name);
    const PathUnits::FullText outer(other->folder, other->hasSeparator(), other->name);
    const int32 n = outer.length();
    // Also keeps the index n - 1 and the index n below within their texts.
    if (n == 0 || n >= inner.length()) return false;
    for (int32 i = 0; i < n; ++i)
        if (PathUnits::compare(inner.at(i), outer.at(i), false) != 0) return false;
    // The match must end at a component boundary: "/a/bc" is not inside "/a/b", since unit 4 is
    // 'c', while "/a/b/c" is. An outer text such as "/" brings its own boundary.
    return outer.at(n - 1) == u'/' || inner.at(n) == u'/';
}

} // namespace Quelmarsh
