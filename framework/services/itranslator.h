#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The translator of user-interface texts as components see it. Results: 0 success,
// 1 failure, 2 invalid argument, 3 not implemented.
class ITranslator : public FUnknown
{
public:
    static constexpr FUID iid{0x58ED19A5, 0x83624DB5, 0x9DAED04F, 0x4A3A10EF};

    // Reads translation data (languages found are not added); out, when given, gets 0.
    virtual tresult parseTranslation(const void* data, int32 size, int32* out) = 0;
    // Answers 3.
    virtual tresult reserved() = 0;
    // The current language's code with its terminator; the destination holds at
    // least kLanguageCodeSize bytes.
    virtual tresult getLanguage(char8* destination) = 0;
    // At most size units of the key's text, the last place always a terminator.
    virtual tresult translateInto(const char16* key, char16* destination, int32 size) = 0;
    // The key's text, or null for a null key.
    virtual const char16* translate(const char16* key) = 0;

    static constexpr int32 kLanguageCodeSize = 16;
    static constexpr tresult kNotImplemented = 3;

protected:
    ~ITranslator() = default;
};

class ITranslator2 : public ITranslator
{
public:
    static constexpr FUID iid{0x94C1003D, 0x16F54ED2, 0x9167A15C, 0x83AA02E4};

    // Reads the translation data of a resource of the running program; with
    // rememberName, a resource of that name is read once only.
    virtual tresult loadTranslationResource(int32 flags, const char16* name, const char8* rememberName) = 0;

protected:
    ~ITranslator2() = default;
};

} // namespace Quelmarsh
