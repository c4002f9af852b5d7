/*
 * Fetches the text of a literal on first use and then serves the pointer kept in cachedText, where
 * null means not yet fetched.
 */
#include "framework/services/translatedstring.h"

#include "framework/services/pseudolocalization.h"
#include "framework/services/translator.h"

namespace Quelmarsh
{

const char16* TranslatedString::get() const
{
    if (const char16* cached = cachedText.load(std::memory_order_acquire)) return cached;
    Translator* translator = Translator::getGlobal();
    const char16* found = translator ? translator->lookup(u"", key) : nullptr;
    const char16* text = found && *found ? found : u"";
    // Compares addresses, so only a lookup that hands back the key pointer itself counts as
    // untranslated.
    if (text == key && isPseudoModeActive()) text = pseudoLookup(key);
    cachedText.store(text, std::memory_order_release);
    return text;
}

} // namespace Quelmarsh
