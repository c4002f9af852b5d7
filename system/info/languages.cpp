/*
 * Looks languages up in a fixed table and answers questions about their two-byte encodings.
 * Indexes tie it together: the finders return one, the getters and the byte tests take one. The
 * table is constant, so calls need no order and no lock. An index outside the table is tolerated
 * and gives an empty text or false.
 */
#include "system/info/languages.h"

namespace Quelmarsh::System
{

namespace
{

// A row's position is its public index: kJapanese, kChinese and kKorean must match rows 3, 9 and
// 17, and a row inserted in the middle would shift those after it. The array size is fixed by
// kLanguageCount, so a missing row would leave null pointers, from which the finders would build
// string views.
struct Language
{
    const char16* name;
    const char* code;
    const char* identifier;
};

// English has the code "us", Japanese "jp" and Brazilian Portuguese "bp": stored
// settings and translation files use these codes.
constexpr Language kLanguages[kLanguageCount] = {
    {u"English", "us", "en"},    {u"German", "de", "de"},
    {u"French", "fr", "fr"},     {u"Japanese", "jp", "jp"},
    {u"Spanish", "es", "es"},    {u"Italian", "it", "it"},
    {u"Arabic", "ar", "ar"},     {u"Bulgarian", "bg", "bg"},
    {u"Catalan", "ca", "ca"},    {u"Chinese", "zh", "zh_CN"},
    {u"Czech", "cs", "cs"},      {u"Danish", "da", "da"},
    {u"Greek", "el", "el"},      {u"Finnish", "fi", "fi"},
    {u"Hebrew", "he", "he"},     {u"Hungarian", "hu", "hu"},
    {u"Icelandic", "is", "is"},  {u"Korean", "ko", "ko"},
    {u"Dutch", "nl", "nl"},      {u"Norwegian", "no", "no"},
    {u"Polish", "pl", "pl"},     {u"Portuguese", "pt", "pt"},
    {u"Romanian", "ro", "ro"},   {u"Russian", "ru", "ru"},
    {u"Croatian", "hr", "hr"},   {u"Serbian", "sr", "sr"},
    {u"Slovak", "sk", "sk"},     {u"Albanian", "sq", "sq"},
    {u"Swedish", "sv", "sv"},    {u"Thai", "th", "th"},
    {u"Turkish", "tr", "tr"},    {u"Urdu", "ur", "ur"},
    {u"Indonesian", "id", "id"}, {u"Ukrainian", "uk", "uk"},
    {u"Belarusian", "be", "be"}, {u"Slovenian", "sl", "sl"},
    {u"Estonian", "et", "et"},   {u"Latvian", "lv", "lv"},
    {u"Lithuanian", "lt", "lt"}, {u"Farsi", "fa", "fa"},
    {u"Vietnamese", "vi", "vi"}, {u"Armenian", "hy", "hy"},
    {u"Azeri", "az", "az"},      {u"Basque", "eu", "eu"},
    {u"Macedonian", "mk", "mk"}, {u"Afrikaans", "af", "af"},
    {u"Faeroese", "fo", "fo"},   {u"Hindi", "hi", "hi"},
    {u"Malay", "ms", "ms"},      {u"Brazilian Portuguese", "bp", "bp"},
};

bool inTable(int32 index)
{
    return index >= 0 && index < kLanguageCount;
}

// Compares the field the caller picks with the text, case included: the code "fr" gives 2, "FR"
// gives 0. As 0 is also English, callers cannot tell a miss from a match.
template <class Text, class Field>
int32 findRow(Text text, Field field)
{
    if (text.empty()) return kEnglish;
    for (int32 index = 0; index < kLanguageCount; ++index)
        if (text == field(kLanguages[index])) return index;
    return kEnglish;
}

} // namespace

const char16* languageName(int32 index)
{
    return inTable(index) ? kLanguages[index].name : u"";
}

const char* languageCode(int32 index)
{
    return inTable(index) ? kLanguages[index].code : "";
}

const char* languageIdentifier(int32 index)
{
    return inTable(index) ? kLanguages[index].identifier : "";
}

int32 findLanguageByName(std::u16string_view name)
{
    return findRow(name, [](const Language& row) { return std::u16string_view(row.name); });
}

int32 findLanguageByCode(Core::StringView code)
{
    return findRow(code, [](const Language& row) { return Core::StringView(row.code); });
}

bool isDoubleByteLanguage(int32 index)
{
    return index == kJapanese || index == kChinese || index == kKorean;
}

bool isLeadByte(int32 index, uint8 byte)
{
    switch (index)
    {
    case kJapanese:
        // The gap from 0xA0 to 0xDF contains the single-byte half-width katakana.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case kChinese:
        return byte >= 0x81 && byte <= 0xFC;
    case kKorean:
        return byte >= 0x81 && byte <= 0xBF;
    default:
        return false;
    }
}

} // namespace Quelmarsh::System
