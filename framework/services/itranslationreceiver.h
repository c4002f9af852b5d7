#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// What the translation data parsers hand on: languages and texts as they read them.
// Every operation answers kAccepted, kNotTaken or kStopReading; the last ends the
// read as a failure.
class ITranslationReceiver
{
public:
    enum Result : int32
    {
        kAccepted = 0,
        kNotTaken = 1,
        kStopReading = 4,
    };

    // code: the language's short code; name: its display name.
    virtual int32 addLanguage(const char8* code, const char16* name) = 0;
    // The same as addStringInContext with the empty context.
    virtual int32 addString(const char16* key, const char8* language, const char16* text) = 0;
    virtual int32 addStringInContext(const char16* key, const char16* context, const char8* language,
                                     const char16* text) = 0;

protected:
    ~ITranslationReceiver() = default;
};

} // namespace Quelmarsh
