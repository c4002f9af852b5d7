/*
 * Runs translation data through the ordinary parsers with a receiver that stores no text and only
 * compares placeholders. checkTranslation() gives the read a checker of its own; strings end up in
 * addStringInContext(), where the first disagreement sets mismatch and returns kStopReading to end
 * the read. The flag then tells that stop from a parse error.
 */
#include "framework/services/translationchecker.h"

#include "framework/services/translationdata.h"

#include <string_view>

namespace Quelmarsh
{

namespace
{

bool isAsciiLetter(char16 c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether every '%' of the key is matched in the text by the next '%' with the same
// conversion letter after it.
bool placeholdersAgree(std::u16string_view key, std::u16string_view text)
{
    // For the key "%d of %s" and the text "%d", the second '%' of the key finds none left, so 's'
    // is compared with NUL and the result is false.
    size_t searchFrom = 0;
    for (size_t inKey = key.find(u'%'); inKey != std::u16string_view::npos; inKey = key.find(u'%', inKey + 1))
    {
        const char16 keyChar = inKey + 1 < key.size() ? key[inKey + 1] : u'\0';
        const size_t inText = text.find(u'%', searchFrom);
        char16 textChar = u'\0';
        if (inText != std::u16string_view::npos)
        {
            textChar = inText + 1 < text.size() ? text[inText + 1] : u'\0';
            searchFrom = inText + 1;
        }
        else
        {
            searchFrom = text.size();
        }
        // Only letters count, so "%%" or a '%' at the end of the key cannot cause a mismatch,
        // though it still uses up the next '%' of the text.
        if (keyChar != textChar && isAsciiLetter(keyChar)) return false;
    }
    return true;
}

} // namespace

TranslationChecker& TranslationChecker::instance()
{
    // Keep the returned reference to ask for hasMismatch(); calling instance() again clears the
    // flag first.
    static TranslationChecker* const checker = new TranslationChecker(); // lives until exit
    checker->mismatch = false;
    return *checker;
}

bool TranslationChecker::checkTranslation(const void* data, int32 size, String& message, int32& line)
{
    TranslationChecker checker;
    TranslationParseRequest request;
    request.receiver = &checker;
    request.data = data;
    request.size = size;
    request.addLanguages = true;
    const bool parsed = parseTranslationData(request, false);
    line = request.line;
    if (parsed) return true;
    if (checker.mismatch)
        message.printf("printf mismatch at line %d", request.line);
    else
        message = request.errorText;
    return false;
}

int32 TranslationChecker::addLanguage(const char8*, const char16*)
{
    return kAccepted;
}

int32 TranslationChecker::addString(const char16* key, const char8* language, const char16* text)
{
    return addStringInContext(key, u"", language, text);
}

int32 TranslationChecker::addStringInContext(const char16* key, const char16*, const char8*,
                                             const char16* text)
{
    const std::u16string_view textView = text ? text : u"";
    if (textView == u"=") return kAccepted;
    if (placeholdersAgree(key ? key : u"", textView)) return kAccepted;
    mismatch = true;
    return kStopReading;
}

} // namespace Quelmarsh
