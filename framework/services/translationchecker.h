#pragma once

#include "base/fstring.h"
#include "framework/services/itranslationreceiver.h"

namespace Quelmarsh
{

// Looks through translation data for texts whose printf placeholders do not match
// their key's: the letter after each '%' of the key must follow the next '%' of the
// text (flags and widths such as "%02d" are not compared; a text "=" always passes).
// The first mismatch stops the read.
class TranslationChecker : public ITranslationReceiver
{
public:
    // A process-wide checker, made on first use; every call clears its mismatch flag.
    static TranslationChecker& instance();

    // True when the data parses and every placeholder agrees. Otherwise false with
    // message "printf mismatch at line N" after a mismatch, else the parser's error
    // text, and line the parser's line.
    static bool checkTranslation(const void* data, int32 size, String& message, int32& line);

    bool hasMismatch() const { return mismatch; }

    int32 addLanguage(const char8* code, const char16* name) override;
    int32 addString(const char16* key, const char8* language, const char16* text) override;
    int32 addStringInContext(const char16* key, const char16* context, const char8* language,
                             const char16* text) override;

private:
    bool mismatch = false;
};

} // namespace Quelmarsh
