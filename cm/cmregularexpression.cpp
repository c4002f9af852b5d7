#include "cm/cmregularexpression.h"

#include "cm/cmstringstream.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <utility>
#include <vector>

namespace Quelmarsh
{

namespace
{

bool isPlainTextPattern(const char16* pattern, int32 length)
{
    for (int32 i = 0; i + 1 < length; ++i)
        if (pattern[i] == u'*' && pattern[i + 1] == u'*' && (i == 0 || pattern[i - 1] != u'\\')) return true;
    return false;
}

// Whether the whole subject matches the pattern. matches(j, i) — "the subject from j
// matches the pattern from i" — is worked out row by row from the end of the subject,
// keeping the row below and, per pattern index, whether any later row matched: a star
// needs only that, so no position is ever tried twice.
bool matchesWildcards(const char16* pattern, int32 length, const char16* subject, int32 subjectLength,
                      bool caseSensitive)
{
    auto same = [caseSensitive](char16 a, char16 b)
    { return caseSensitive ? a == b : ConstString::toLower16(a) == ConstString::toLower16(b); };
    const size_t width = static_cast<size_t>(length) + 1;
    std::vector<uint8> below(width, 0), row(width, 0), anyBelow(width, 0);
    for (int32 j = subjectLength; j >= 0; --j)
    {
        const bool atEnd = j == subjectLength;
        row[length] = atEnd;
        for (int32 i = length - 1; i >= 0; --i)
        {
            const char16 c = pattern[i];
            bool matches;
            if (c == u'\\')
                matches =
                    i == length - 1 ? atEnd : !atEnd && same(pattern[i + 1], subject[j]) && below[i + 2];
            else if (c == u'?')
                matches = row[i + 1] || (!atEnd && below[i + 1]);
            else if (c == u'*')
                // With subject left, any split from here to the end; at the end only
                // as the last pattern character.
                matches = atEnd ? i == length - 1 : row[i + 1] || anyBelow[i + 1];
            else
                matches = !atEnd && same(c, subject[j]) && below[i + 1];
            row[i] = matches;
        }
        for (size_t i = 0; i < width; ++i)
            anyBelow[i] |= row[i];
        std::swap(row, below);
    }
    return below[0] != 0;
}

} // namespace

MetaClass CmRegularExpression::metaClassRecord("CmRegularExpression", &createCmObject<CmRegularExpression>,
                                               nullptr, &CmObject::metaClassRecord);

CmRegularExpression::CmRegularExpression(const char16* pattern, bool caseSensitive)
    : pattern(pattern ? pattern : u""), caseSensitive(caseSensitive)
{
}

CmRegularExpression::CmRegularExpression(const CmRegularExpression& other)
    : CmObject(), pattern(other.pattern), caseSensitive(other.caseSensitive)
{
}

bool CmRegularExpression::store(FArchive* archive)
{
    return archive && writeStringToArchive(pattern, *archive) &&
           archive->getStream()->writeInt16(caseSensitive ? 1 : 0);
}

bool CmRegularExpression::restore(FArchive* archive)
{
    if (!archive || !readStringFromArchive(pattern, *archive)) return false;
    int16 flag = 0;
    if (!archive->getStream()->readInt16(flag)) return false;
    caseSensitive = flag != 0;
    return true;
}

bool CmRegularExpression::match(const char16* subject)
{
    if (!subject) subject = u"";
    const char16* p = pattern.text16();
    const int32 length = pattern.length();
    if (length >= 2 && isPlainTextPattern(p, length))
        return pattern.compare(ConstString(subject), caseSensitive ? ConstString::kCaseSensitive
                                                                   : ConstString::kCaseInsensitive) == 0;
    return matchesWildcards(p, length, subject, ConstString(subject).length(), caseSensitive);
}

bool CmRegularExpression::isWildcardPattern(const char16* pattern)
{
    if (!pattern) return true;
    const int32 length = ConstString(pattern).length();
    return !(length >= 2 && isPlainTextPattern(pattern, length));
}

} // namespace Quelmarsh
