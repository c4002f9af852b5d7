/*
 * Walks a stored text with a position: each call to nextToken skips separators, copies the run up
 * to the next one into a member and stops on that separator. The returned pointer aims into this
 * member, so the following call overwrites it. Comparison and hashing look at the text alone,
 * whatever the progress of the walk.
 */
#include "cm/cmtokens.h"

namespace Quelmarsh
{

namespace
{

bool isSeparator(char16 c, const char16* separators)
{
    // The loop stops at the terminator, so a zero character never counts as a separator.
    for (const char16* s = separators; *s; ++s)
        if (*s == c) return true;
    return false;
}

} // namespace

MetaClass CmTokens::metaClassRecord("CmTokens", &createCmObject<CmTokens>, nullptr,
                                    &CmObject::metaClassRecord);

CmTokens::CmTokens(const char16* text) : text(text ? text : u""), separator(u'\n') {}

CmTokens::CmTokens(const CmTokens& other)
    : CmObject(), text(static_cast<const String&>(other.text)),
      token(static_cast<const String&>(other.token)), separator(other.separator)
{
}

CmTokens& CmTokens::operator=(const CmTokens& other)
{
    // Self-assignment returns before the position is reset, so a walk in progress goes on.
    if (this == &other) return *this;
    text.assign(other.text);
    token.assign(other.token);
    separator = other.separator;
    position = 0;
    return *this;
}

bool CmTokens::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmTokens", true)) return CmObject::isEqual(other);
    return text.isEqual(&static_cast<const CmTokens*>(other)->text);
}

int32 CmTokens::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmTokens", true)) return CmObject::compare(other);
    return text.compare(&static_cast<const CmTokens*>(other)->text);
}

int32 CmTokens::hash(uint32 bucketCount) const
{
    return text.hash(bucketCount);
}

const char16* CmTokens::nextToken(const char16* separators)
{
    if (!separators) separators = u"";
    const char16* all = text.text16();
    const int32 length = text.length();
    if (position >= length)
    {
        token.assign(u"");
        separator = 0;
        return token.text16();
    }
    while (position < length && isSeparator(all[position], separators))
        ++position;
    if (position >= length)
    {
        token.assign(u"");
        return token.text16();
    }
    int32 end = position;
    while (end < length && !isSeparator(all[end], separators))
        ++end;
    // With "a,,b" and "," the first call gives "a", separator ',' and position 1; the second skips
    // both commas and gives "b", separator 0 and position 4.
    separator = end < length ? all[end] : 0;
    text.extract(token, position, end - position);
    position = end;
    return token.text16();
}

} // namespace Quelmarsh
