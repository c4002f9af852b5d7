/*
 * Turns texts into their pseudo forms and decides when they apply. isPseudoModeActive joins the
 * remembered file check with the global translator's language, while pseudoLookup answers from a
 * private translator that takes the raw key as its xx text. pseudoLocalize works alone on one
 * shared buffer: it doubles vowels, pads, accents and then frames.
 */
#include "framework/services/pseudolocalization.h"

#include "framework/services/translator.h"
#include "framework/services/translatorfiles.h"

#include <cstring>
#include <optional>
#include <string>

namespace Quelmarsh
{

namespace
{

constexpr const char16* kSwitchFile = u"PSEUDO_LOCALIZATION";
constexpr double kExpansionFactor = 0.5;

// Three states: empty until the first look, then true or false, so a missing file is remembered as
// well.
std::optional<bool> switchState;
std::u16string resultBuffer;

char16 substitute(char16 c)
{
    switch (c)
    {
    case u'A':
        return u'\u00C0';
    case u'a':
        return u'\u00E0';
    case u'E':
        return u'\u00C8';
    case u'e':
        return u'\u00E8';
    case u'I':
        return u'\u00CC';
    case u'i':
        return u'\u00EC';
    case u'O':
        return u'\u00D2';
    case u'o':
        return u'\u00F2';
    case u'U':
        return u'\u00D9';
    case u'u':
        return u'\u00F9';
    default:
        return c;
    }
}

bool isDoubled(char16 c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
}

// Made on first use and kept until exit; never the global translator.
Translator& pseudoTranslator()
{
    // Held by pointer and not deleted, so no destructor runs at exit while texts from pseudoLookup
    // may still be in use.
    static Translator* const translator = []
    {
        auto* made = new Translator(false);
        made->loadFile("xx", nullptr);
        return made;
    }();
    return *translator;
}

} // namespace

bool isPseudoLocalizationEnabled()
{
    if (!switchState) switchState = TranslatorFiles::contentsFileExists(kSwitchFile);
    return *switchState;
}

bool isPseudoModeActive()
{
    const Translator* global = Translator::getGlobal();
    return isPseudoLocalizationEnabled() && global && std::strcmp(global->getCurrentLanguage(), "xx") == 0;
}

const char16* pseudoLocalize(const char16* text, char16 open, char16 close)
{
    if (!text) return nullptr;
    resultBuffer = text;
    // Truncated: "Hello" has 5 characters and gets 2 more, which makes "Heelloo" before the
    // accents. Capital vowels are accented but not doubled.
    auto extra = static_cast<int64>(static_cast<double>(resultBuffer.size()) * kExpansionFactor);
    for (size_t position = 0; position < resultBuffer.size() && extra > 0;)
    {
        const char16 c = resultBuffer[position];
        if (!isDoubled(c))
        {
            ++position;
            continue;
        }
        resultBuffer.insert(position, 1, c);
        --extra;
        position += 3; // past the pair and the character after it
    }
    // Padding comes before the accents, so a repeated last vowel is accented too. "Why" has no
    // vowel to double and becomes "Whyy"; an empty text has extra 0 and so does not reach back().
    if (extra > 0) resultBuffer.append(static_cast<size_t>(extra), resultBuffer.back());
    for (char16& c : resultBuffer)
        c = substitute(c);
    resultBuffer.insert(resultBuffer.begin(), open);
    resultBuffer.push_back(close);
    return resultBuffer.c_str();
}

const char16* pseudoLookup(const char16* key)
{
    if (!key) return nullptr;
    Translator& translator = pseudoTranslator();
    // Each key is transformed once: lookups in pseudo mode come here again and again.
    if (const char16* known = translator.findText(u"", key)) return known;
    translator.addString(key, "xx", key);
    return translator.lookup(u"", key);
}

void forgetPseudoLocalizationSwitch()
{
    switchState.reset();
}

} // namespace Quelmarsh
