/*
 * Splits the older MusicalCharacter value into MusicalProperties and MusicalArticulations. The
 * text is cut at "|", each part is looked up in kCharacterWords, and the replacements are joined
 * again into two texts; unknown parts go to the properties unchanged. A target that is already
 * present is not overwritten, and MusicalCharacter itself is left as it is.
 */
#include "media/content/documents/charactermigration.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

namespace
{

struct CharacterWord
{
    const char8* word;
    const char8* properties;    // the part's replacement; "" drops the part
    const char8* articulations; // "" adds nothing
};

// Parts are matched whole, which is why "Fast Attack" needs its own row beside "Attack".
constexpr CharacterWord kCharacterWords[] = {
    {"Mono", "Monophonic", ""},
    {"Poly", "Polyphonic", ""},
    {"Glass", "Glassy", ""},
    {"Glide", "Glide", ""},
    {"Glissando", "", "Glissando"},
    {"Attack", "", ""},
    {"Decay", "", ""},
    {"Fast Attack", "", ""},
    {"Short Release", "", ""},
    {"Release", "", ""},
    {"Sustain", "", ""},
    {"Slow Attack", "", ""},
    {"Long Release", "", ""},
};

// A substring test, so it also answers true for "Monotone"; findWord then finds no row and the
// part is kept.
bool holdsAnyWord(const String& text)
{
    for (const CharacterWord& row : kCharacterWords)
        if (text.contains(ConstString(row.word))) return true;
    return false;
}

// The parts between "|"; a text that begins with "|" is one single part.
std::vector<String> splitParts(const String& text)
{
    if (text.testChar8(0, '|')) return {text};
    std::vector<String> parts;
    // "Mono|Warm" gives the parts 0 to 4 and 5 to 9, then start is 10 and the loop ends. A closing
    // "|" adds no empty part.
    for (int32 start = 0; start < text.length();)
    {
        int32 end = text.findNext(start, char8('|'));
        if (end < 0) end = text.length();
        String part;
        text.extract(part, start, end - start);
        parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

void appendPart(String& text, const String& part)
{
    // Skipping empty parts keeps dropped words from leaving doubled or leading separators.
    if (part.isEmpty()) return;
    if (!text.isEmpty()) text.append('|');
    text.append(part);
}

const CharacterWord* findWord(const String& part)
{
    for (const CharacterWord& row : kCharacterWords)
        if (part.compare(ConstString(row.word)) == 0) return &row;
    return nullptr;
}

} // namespace

bool CharacterMigration::migrateValues(MigrationValues& values)
{
    FVariant character;
    if (!values.read("MusicalCharacter", character)) return false;
    const bool hasProperties = values.isPresent("MusicalProperties");
    const bool hasArticulations = values.isPresent("MusicalArticulations");
    if (hasProperties && hasArticulations) return false;

    String properties;
    properties.fromVariant(character);
    String articulations;
    // "Mono|Warm|Glissando|Attack" becomes properties "Monophonic|Warm" and articulations
    // "Glissando". A text without any of the words is taken for the properties as it stands.
    if (holdsAnyWord(properties))
    {
        String rebuilt;
        for (const String& part : splitParts(properties))
            if (const CharacterWord* row = findWord(part))
            {
                appendPart(rebuilt, String(row->properties));
                appendPart(articulations, String(row->articulations));
            }
            else
                appendPart(rebuilt, part);
        properties = std::move(rebuilt);
    }

    bool wrote = false;
    // "Attack|Decay" leaves both texts empty, so nothing is written and the answer is false.
    if (!hasProperties && !properties.isEmpty())
    {
        if (!values.write("MusicalProperties", properties)) return false;
        wrote = true;
    }
    if (!hasArticulations && !articulations.isEmpty())
    {
        if (!values.write("MusicalArticulations", articulations)) return false;
        wrote = true;
    }
    return wrote;
}

} // namespace Quelmarsh::QmMedia
