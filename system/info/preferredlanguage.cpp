/*
 * Answers and sets the language of the process. A choice made for the process wins; without one
 * the answer is worked out on each call from the own bundle and the user's languages. Setting
 * stores a process choice or rewrites the user's list, not both.
 */
#include "system/info/preferredlanguage.h"

#include "system/info/languages.h"
#include "system/info/localizations.h"
#include "system/info/ownbundle.h"
#include "system/info/userdefaults.h"

#include <algorithm>
#include <atomic>

namespace Quelmarsh::System
{

namespace
{

// Set at start-up and read later; atomic only so that a late reader sees it whole.
std::atomic<bool> languageChosen{false};
std::atomic<int32> chosenLanguage{kEnglish};

// Stores the index before the flag, so a reader that sees the flag finds the index too. The
// constant false serves as setPreferredLanguage's answer.
bool choose(int32 index)
{
    chosenLanguage.store(index);
    languageChosen.store(true);
    return false;
}

} // namespace

int32 getPreferredLanguage()
{
    if (languageChosen.load()) return chosenLanguage.load();
    const Bundle* own = getOwnBundle();
    return own ? preferredLanguageOf(*own) : kEnglish;
}

bool setPreferredLanguage(int32 index)
{
    if (index < 0 || index >= kLanguageCount) return false;
    if (!isOwnBundleMain()) return choose(index);

    const Core::String identifier = languageIdentifier(index);
    std::vector<Core::String> languages;
    if (readAppleLanguages(languages))
    {
        const auto first = std::find_if(languages.begin(), languages.end(),
                                        [&identifier](const Core::String& entry)
                                        { return languageCodeOf(entry) == identifier; });
        // In an empty list begin equals end, which must not count as a match.
        if (first == languages.begin() && first != languages.end()) return choose(index);
    }
    return writeAppleLanguages({identifier});
}

} // namespace Quelmarsh::System
