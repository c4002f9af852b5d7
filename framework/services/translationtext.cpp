/*
 * Turns 8-bit translation text into UTF-16 and handles the small escapes and language test that go
 * with it. Both conversions share one decoder, which sizes its buffer from the input's byte count
 * and then cuts it to the units written.
 */
#include "framework/services/translationtext.h"

#include "base/codepage.h"
#include "base/platform/encoding.h"

namespace Quelmarsh::TranslationText
{

namespace
{

// Text that is not valid in its encoding gives the empty text: the key then shows.
std::u16string decode(uint32 encoding, std::string_view text)
{
    if (text.empty()) return {};
    // UTF-8 needs no more room than this: four bytes give at most two units.
    std::u16string result(text.size(), u'\0');
    const int64 units =
        Platform::decodeText(encoding, text.data(), text.size(), result.data(), result.size());
    result.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return result;
}

} // namespace

std::u16string fromUtf8(std::string_view text)
{
    return decode(kCFStringEncodingUTF8, text);
}

std::u16string fromCodePage(std::string_view text, uint32 codePage)
{
    return decode(encodingOfCodePage(codePage), text);
}

void unescapeLineBreaksAndTabs(std::u16string& text)
{
    // Rewrites in place, as out cannot pass in. Backslash, backslash, n becomes a backslash and a
    // line feed; a final lone backslash stays.
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in)
    {
        char16 c = text[in];
        if (c == u'\\' && in + 1 < text.size() && (text[in + 1] == u'n' || text[in + 1] == u't'))
            c = text[++in] == u'n' ? u'\n' : u'\t';
        text[out++] = c;
    }
    text.resize(out);
}

bool isJapanese(std::string_view code)
{
    return code.size() == 2 && (code[0] == 'j' || code[0] == 'J') && (code[1] == 'p' || code[1] == 'P');
}

} // namespace Quelmarsh::TranslationText
