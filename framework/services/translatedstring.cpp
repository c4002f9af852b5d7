#include "framework/services/translatedstring.h"

#include "framework/services/pseudolocalization.h"
#include "framework/services/translator.h"

namespace Quelmarsh
{

const char16* TranslatedString::get() const
{
    if (cachedText) return cachedText;
    Translator* translator = Translator::getGlobal();
    const char16* found = translator ? translator->lookup(u"", key) : nullptr;
    cachedText = found && *found ? found : u"";
    if (cachedText == key && isPseudoModeActive()) cachedText = pseudoLookup(key);
    return cachedText;
}

} // namespace Quelmarsh
