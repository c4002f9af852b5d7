#pragma once

#include "cm/cmstring.h"

namespace Quelmarsh
{

// Splits a UTF-16 text into tokens at separator characters, one token per call,
// skipping runs of separators. Equal, ordered and hashed by its text; nothing of it
// is stored in archives.
class CmTokens : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmTokens, CmObject)

    // An empty text; lastSeparator 0.
    CmTokens() = default;
    // A copy of the text; lastSeparator a line feed until the first token.
    explicit CmTokens(const char16* text);
    // A copy of the other's text, walked from its start; token and lastSeparator copied.
    CmTokens(const CmTokens& other);
    CmTokens& operator=(const CmTokens& other);

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    int32 hash(uint32 bucketCount) const override;
    CmTokens* clone() const override { return new CmTokens(*this); }

    // The next token before any of the separators (a terminated set; null or empty
    // splits nothing off, giving the whole rest), valid until the next call. At the
    // end of the text the empty token, again and again.
    const char16* nextToken(const char16* separators);
    void restart() { position = 0; }

    // The separator that ended the last token, 0 when the text ended it.
    char16 lastSeparator() const { return separator; }
    int32 getPosition() const { return position; }

private:
    CmString text{u""};
    int32 position = 0;
    CmString token{u""};
    char16 separator = 0;
};

} // namespace Quelmarsh
