#include "cm/cmregularexpression.h"
#include "framework/streams/archives/fattributes.h"

#include "cm/cmstringstream.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <string>
#include <string_view>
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

std::u16string lowered(const char16* text, int32 length)
{
    std::u16string result(text, static_cast<size_t>(length));
    for (char16& c : result)
        c = ConstString::toLower16(c);
    return result;
}

// Whether the whole subject matches the pattern, characters compared exactly.
// matches(j, i) — "the subject from j matches the pattern from i" — is worked out row
// by row from the end of the subject, keeping the row below and, per pattern index,
// whether any later row matched: a star needs only that, so no position is ever
// tried twice.
bool matchesWildcards(std::u16string_view pattern, std::u16string_view subject)
{
    const int32 length = static_cast<int32>(pattern.size());
    const int32 subjectLength = static_cast<int32>(subject.size());
    const size_t width = pattern.size() + 1;
    std::vector<uint8> below(width, 0), row(width, 0), anyBelow(width, 0);
    for (int32 j = subjectLength; j >= 0; --j)
    {
        const bool atEnd = j == subjectLength;
        row[width - 1] = atEnd;
        for (int32 i = length - 1; i >= 0; --i)
        {
            const char16 c = pattern[i];
            bool matches;
            if (c == u'\\')
                matches = i == length - 1 ? atEnd : !atEnd && pattern[i + 1] == subject[j] && below[i + 2];
            else if (c == u'?')
                matches = row[i + 1] || (!atEnd && below[i + 1]);
            else if (c == u'*')
                // With subject left, any split from here to the end; at the end only
                // as the last pattern character.
                matches = atEnd ? i == length - 1 : row[i + 1] || anyBelow[i + 1];
            else
                matches = !atEnd && c == subject[j] && below[i + 1];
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
    const int32 subjectLength = ConstString(subject).length();
    if (caseSensitive) return matchesWildcards({p, size_t(length)}, {subject, size_t(subjectLength)});
    // Lower-casing first leaves escapes and wildcards as they are.
    return matchesWildcards(lowered(p, length), lowered(subject, subjectLength));
}

bool CmRegularExpression::isWildcardPattern(const char16* pattern)
{
    if (!pattern) return true;
    const int32 length = ConstString(pattern).length();
    return !(length >= 2 && isPlainTextPattern(pattern, length));
}

bool CmRegularExpression::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setString("Expression", pattern, true);
    attributes->setInt("CaseSensitive", caseSensitive ? 1 : 0);
    return true;
}

bool CmRegularExpression::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    if (!attributes->getString("Expression", pattern)) pattern.assign(static_cast<const char16*>(nullptr));
    int64 flag = 0;
    if (attributes->getInt("CaseSensitive", flag)) caseSensitive = flag != 0;
    return true;
}

} // namespace Quelmarsh
