/*
 * Converts numbers and element text to and from the characters of an XML archive, using to_chars
 * and from_chars because they ignore the locale. protectContent and trimContentLayout belong
 * together: the first encodes the line ends of the text itself, so the second can treat a raw line
 * end at the tail as layout. identifierOf and ArchiveObjectTable supply the identity that ties
 * references to their records.
 */
#include "framework/streams/archives/xmlarchiveforms.h"

#include "base/fbuffer.h"
#include "framework/streams/archives/fxmlobject.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace Quelmarsh::XmlArchiveForms
{

namespace
{

template <class T>
std::string toText(T value, auto... format)
{
    // The longest double at 50 digits takes 57 characters with sign, point and a three-digit
    // exponent, so 128 leaves room.
    char text[128];
    auto result = std::to_chars(text, text + sizeof(text), value, format...);
    return std::string(text, result.ptr);
}

// The number after leading blanks and a '+'; as "%lld" and "%lf" skip them.
const char8* numberStart(const char8* text)
{
    if (!text) return "";
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    // from_chars rejects a leading '+', so it is skipped here. In "+-5" it is kept, which makes
    // the parse fail and give 0 instead of -5.
    if (*text == '+' && text[1] != '-') ++text;
    return text;
}

bool isLineEnd(char8 c)
{
    return c == '\r' || c == '\n';
}

} // namespace

std::string integerText(int64 value)
{
    return toText(value);
}

std::string unsignedText(uint64 value)
{
    return toText(value);
}

std::string floatText(double value)
{
    return toText(value, std::chars_format::general, 50);
}

int64 parseInteger(const char8* text)
{
    text = numberStart(text);
    int64 value = 0;
    // On a text without digits or a number out of range, from_chars leaves value untouched, so the
    // result is 0.
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

uint64 parseUnsigned(const char8* text)
{
    text = numberStart(text);
    // from_chars takes no minus sign for unsigned types, so "-1" goes through the signed parser
    // and comes back as the value with all 64 bits set.
    if (*text == '-') return uint64(parseInteger(text));
    uint64 value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

double parseFloat(const char8* text)
{
    text = numberStart(text);
    double value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

void protectContent(Buffer& out, const Buffer& escaped)
{
    const auto* bytes = reinterpret_cast<const char8*>(escaped.bytes());
    const uint32 size = escaped.getFillSize();
    bool leading = true;
    for (uint32 i = 0; i < size; ++i)
    {
        const char8 c = bytes[i];
        // Stays true up to the first character that is not a blank: in two spaces followed by "a
        // b", the first two become references and the inner one is copied as it is.
        leading = leading && (c == ' ' || c == '\t');
        if (leading || isLineEnd(c))
        {
            char8 reference[8];
            auto result = std::to_chars(reference + 2, reference + sizeof(reference) - 1, int(uint8(c)));
            reference[0] = '&';
            reference[1] = '#';
            *result.ptr = ';';
            out.put(reference, uint32(result.ptr + 1 - reference));
        }
        else
            out.put(c);
    }
}

int32 trimContentLayout(const char8* text, int32 length)
{
    int32 end = length;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (end == 0 || !isLineEnd(text[end - 1])) return length;
    --end;
    // Takes a two-character line end as one: "abc", CR, LF and two spaces shrink from 7 to 5, 4
    // and then 3. Two equal line ends in a row lose just the last, and blanks with no line end
    // before them are kept as text.
    if (end > 0 && isLineEnd(text[end - 1]) && text[end - 1] != text[end]) --end;
    return end;
}

uint64 identifierOf(CmObject* object)
{
    if (object->isTypeOf("FXmlObject", true)) return static_cast<FXmlObject*>(object)->getIdentifier();
    return static_cast<uint64>(reinterpret_cast<uintptr_t>(object));
}

ArchiveObjectTable::ArchiveObjectTable(int32 buckets) : CmHashTable(buckets)
{
    setHashFunction(&hashArchiveObject);
    setOwnership(kShared);
}

} // namespace Quelmarsh::XmlArchiveForms
