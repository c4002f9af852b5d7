/*
 * Checks file names against two sets of rules, native and portable, and rewrites names that break
 * them. Both rewriting functions share the same first steps: cut to length, fill an empty name,
 * replace dot names. Then come their own adjustments, with forbidden characters replaced last. The
 * replacement character is not checked, so callers must pass one that the rules allow.
 */
#include "system/fs/namerules.h"

#include "core/path.h"
#include "system/fs/wholematch.h"

namespace Quelmarsh::FS
{

namespace
{

constexpr std::size_t kMaxNameBytes = 255;

bool isDotOrDotDot(const Core::String& name)
{
    return name == "." || name == "..";
}

bool holdsAnyOf(const Core::String& name, const Core::String& characters)
{
    return name.find_first_of(characters) != Core::String::npos;
}

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Cuts a long name to 255 bytes without splitting a UTF-8 character (a character has
// at most three continuation bytes, so text that is not UTF-8 loses at most three more).
Core::String cutToMaxLength(const Core::String& name)
{
    if (name.size() <= kMaxNameBytes) return name;
    std::size_t cut = kMaxNameBytes;
    // A three-byte character starting at byte 254 has a continuation byte at 255, so the cut moves
    // back to 254 and drops the character whole.
    for (int step = 0; step < 3 && cut > 0 && isUtf8Continuation(name[cut]); ++step)
        --cut;
    // Still on a continuation byte after three steps, the text cannot be UTF-8, and the plain
    // 255-byte cut applies.
    if (isUtf8Continuation(name[cut])) cut = kMaxNameBytes;
    return name.substr(0, cut);
}

// The shared first steps: cut, fill the empty name, turn "." and ".." into replacements.
// Answers true when the name was "." or "..".
bool prepare(Core::String& name, char replacement)
{
    name = cutToMaxLength(name);
    if (name.empty()) name = Core::String(1, replacement);
    if (!isDotOrDotDot(name)) return false;
    name = Core::String(name.size(), replacement);
    return true;
}

// Works byte by byte and keeps the length; the sets used here are ASCII, so multi-byte UTF-8
// characters stay whole.
void replaceEach(Core::String& name, const Core::String& characters, char replacement)
{
    for (char& c : name)
        if (characters.find(c) != Core::String::npos) c = replacement;
}

} // namespace

const Core::String& nativeForbiddenCharacters()
{
    static const Core::String characters = "/:*?\t\n\r";
    return characters;
}

const Core::String& portableForbiddenCharacters()
{
    static const Core::String characters = "<>\\/:*?|\"\t\n\r";
    return characters;
}

bool isReservedDeviceName(const Core::String& text)
{
    // Compiled once, on the first call; the digits run from 1 to 9, so "com0" is not listed.
    static const Result<WholeMatch> reserved = WholeMatch::compile("con|nul|prn|aux|(com|lpt)[1-9]", true);
    const Result<bool> matched = reserved.value().matches(text);
    // A match that fails with an error counts as not reserved.
    return matched && matched.value();
}

Core::String fileStem(const Core::String& pathText)
{
    const Core::Path path{pathText};
    if (path.hasRootName() && path.relativePath().empty()) return {};
    const std::size_t slash = pathText.rfind('/');
    const Core::String last = slash == Core::String::npos ? pathText : pathText.substr(slash + 1);
    if (isDotOrDotDot(last)) return last;
    // Only the last extension goes: "b.tar.gz" gives "b.tar", and ".profile" gives an empty stem.
    const std::size_t dot = last.rfind('.');
    return dot == Core::String::npos ? last : last.substr(0, dot);
}

bool isValidNativeName(const Core::String& name)
{
    return !name.empty() && name.size() <= kMaxNameBytes && !isDotOrDotDot(name) &&
           !holdsAnyOf(name, nativeForbiddenCharacters());
}

bool isPortableFileName(const Core::String& name)
{
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    const char last = name.back();
    if (last == ' ' || last == '\t' || last == '\n' || last == '\r') return false;
    if (isDotOrDotDot(name)) return false;
    if (holdsAnyOf(name, portableForbiddenCharacters())) return false;
    if (last == '.') return false;
    // The cast matters where char is signed: bytes of UTF-8 characters would be negative there and
    // count as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32) return false;
    // The stem is what is tested, so "con.txt" is refused because of "con".
    return !isReservedDeviceName(fileStem(name));
}

Core::String makeValidNativeName(const Core::String& name, char replacement)
{
    Core::String result = name;
    prepare(result, replacement);
    replaceEach(result, nativeForbiddenCharacters(), replacement);
    return result;
}

Core::String makePortableFileName(const Core::String& name, char replacement)
{
    Core::String result = name;
    // A dot name now consists of replacements only and skips the ending checks.
    if (!prepare(result, replacement))
    {
        // prepare has filled an empty name, so back() is valid. Only the final character changes:
        // "a.." becomes "a._" with '_', while "con" grows to "con_".
        if (result.back() == '.' || result.back() == ' ')
            result.back() = replacement;
        else if (isReservedDeviceName(result))
            result += replacement;
    }
    replaceEach(result, portableForbiddenCharacters(), replacement);
    return result;
}

} // namespace Quelmarsh::FS
