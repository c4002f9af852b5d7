/*
 * Matches a bundle's localizations to the user's languages and turns the result into an index of
 * the language table. preferredLanguageOf runs the whole chain: it lists the localizations, reads
 * the user's languages, keeps the localizations that fit the first language with a match, and
 * takes the last row they name. Display names are turned into identifiers before comparing.
 */
#include "system/info/localizations.h"

#include "system/info/languages.h"
#include "system/info/userdefaults.h"
#include "system/info/utf8text.h"
#include "system/platform/locale_linux.h"

#include <algorithm>

namespace Quelmarsh::System
{

namespace
{

// The row whose display name or identifier the localization is, or -1.
int32 rowOfLocalization(Core::StringView localization)
{
    for (int32 index = 0; index < kLanguageCount; ++index)
        if (utf8OfUtf16(languageName(index)) == localization || languageIdentifier(index) == localization)
            return index;
    // Keeps a miss apart from English, which is row 0.
    return -1;
}

Core::String identifierOfLocalization(const Core::String& localization)
{
    const int32 row = rowOfLocalization(localization);
    return row < 0 ? localization : Core::String(languageIdentifier(row));
}

// The localization "German" becomes "de" and so fits "de-AT", whose code is "de" too.
bool fits(const Core::String& localization, const Core::String& language)
{
    const Core::String identifier = identifierOfLocalization(localization);
    return identifier == language || languageCodeOf(identifier) == languageCodeOf(language);
}

} // namespace

Core::String languageCodeOf(Core::StringView identifier)
{
    Core::String code(identifier.substr(0, identifier.find_first_of("-_.@")));
    // Changes ASCII letters alone, so the process locale has no effect.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return code;
}

std::vector<Core::String> userLanguages()
{
    std::vector<Core::String> languages;
    // A stored entry decides even when its list is empty; the environment is then not asked.
    if (readAppleLanguages(languages)) return languages;
    return Platform::environmentLanguages();
}

std::vector<Core::String> preferredLocalizations(const std::vector<Core::String>& available,
                                                 const std::vector<Core::String>& languages)
{
    for (const Core::String& language : languages)
    {
        std::vector<Core::String> fitting;
        std::copy_if(available.begin(), available.end(), std::back_inserter(fitting),
                     [&language](const Core::String& localization) { return fits(localization, language); });
        if (!fitting.empty()) return fitting;
    }
    return {};
}

int32 languageOfLocalizations(const std::vector<Core::String>& localizations)
{
    int32 result = kEnglish;
    // Names without a row leave the earlier result: "de", "fr", "xx" gives 1, then 2, and stays 2.
    for (const Core::String& localization : localizations)
        if (const int32 row = rowOfLocalization(localization); row >= 0) result = row;
    return result;
}

int32 preferredLanguageOf(const Bundle& bundle)
{
    const std::vector<Core::String> available = bundle.localizations();
    if (available.empty()) return kEnglish;
    return languageOfLocalizations(preferredLocalizations(available, userLanguages()));
}

} // namespace Quelmarsh::System
