#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

// A wildcard pattern over UTF-16 text, despite the name: "*" stands for any run of
// characters, "?" for zero or one character, a backslash makes the next character
// plain (and, as the last character, stands for the end of the subject). A star
// cannot cover the end of the subject unless it is the last pattern character. A
// pattern holding "**" (not right after a backslash) is plain text, compared whole.
// Without case sensitivity characters are compared lower-cased. Equal, ordered and
// hashed by identity; the binary archive holds the pattern in the string form and
// then the flag as a 16-bit 0 or 1. One thread at a time: matching may widen the
// stored pattern.
class CmRegularExpression : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmRegularExpression, CmObject)

    CmRegularExpression() = default;
    explicit CmRegularExpression(const char16* pattern, bool caseSensitive = true);
    CmRegularExpression(const CmRegularExpression& other);

    // False when either part could not be written or read whole; a pattern that cannot
    // be read leaves the flag unread.
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // The pattern under "Expression" and the flag under "CaseSensitive". Restoring
    // takes an empty pattern for a missing one and keeps the flag when it is missing.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmRegularExpression* clone() const override { return new CmRegularExpression(*this); }

    // Tests the whole subject (null reads as empty) in time proportional to the
    // pattern's length times the subject's.
    bool match(const char16* subject);
    // False for patterns that compare as plain text.
    static bool isWildcardPattern(const char16* pattern);

    const String& getPattern() const { return pattern; }
    bool isCaseSensitive() const { return caseSensitive; }

private:
    String pattern;
    bool caseSensitive = true;
};

} // namespace Quelmarsh
