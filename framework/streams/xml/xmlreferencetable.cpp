/*
 * Maps reference names to byte codes and decodes a reference body, the characters between "&" and
 * ";", to a single byte. decodeXmlReference sends bodies that begin with "#" to the number reader
 * and others to the table through find. Zero means "not decodable" at each stage; no row has a
 * zero code, so callers such as normalizeXmlText can simply test the result.
 */
#include "framework/streams/xml/xmlreferencetable.h"

#include <cstring>

namespace Quelmarsh
{

// Each row gives the name, the ISO 8859-1 code, the Mac Roman code and the escape mark. The two
// codes are equal below 0x80 and often differ above it. Row order matters to the escape table in
// xmlescape.cpp, where a later row replaces an earlier one with the same Mac code. Keep
// kEntryCount equal to the number of rows: missing rows would become empty entries that the loops
// still visit.
const XmlReferenceTable::Entry XmlReferenceTable::entries[kEntryCount] = {
    {"quot", 0x22, 0x22, true},    {"amp", 0x26, 0x26, true},     {"lt", 0x3C, 0x3C, true},
    {"gt", 0x3E, 0x3E, true},      {"bsol", 0x5C, 0x5C, false},   {"apos", 0x27, 0x27, false},
    {"excl", 0x21, 0x21, false},   {"num", 0x23, 0x23, false},    {"dollar", 0x24, 0x24, true},
    {"percnt", 0x25, 0x25, false}, {"lpar", 0x28, 0x28, false},   {"rpar", 0x29, 0x29, false},
    {"ast", 0x2A, 0x2A, false},    {"plus", 0x2B, 0x2B, false},   {"comma", 0x2C, 0x2C, false},
    {"hyphen", 0x2D, 0x2D, false}, {"period", 0x2E, 0x2E, false}, {"sol", 0x2F, 0x2F, false},
    {"colon", 0x3A, 0x3A, false},  {"semi", 0x3B, 0x3B, false},   {"equals", 0x3D, 0x3D, false},
    {"quest", 0x3F, 0x3F, false},  {"commat", 0x40, 0x40, false}, {"lsqb", 0x5B, 0x5B, false},
    {"rsqb", 0x5D, 0x5D, false},   {"circ", 0x5E, 0x5E, true},    {"horbar", 0x5F, 0x5F, false},
    {"grave", 0x60, 0x60, true},   {"lcub", 0x7B, 0x7B, false},   {"verbar", 0x7C, 0x7C, false},
    {"rcub", 0x7D, 0x7D, false},   {"tilde", 0x7E, 0x7E, false},  {"nl", 0x0A, 0x0A, true},
    {"cr", 0x0D, 0x0D, true},      {"nbsp", 0xA0, 0xFF, true},    {"iexcl", 0xA1, 0xC1, false},
    {"cent", 0xA2, 0xA2, false},   {"pound", 0xA3, 0xA3, false},  {"curren", 0xA4, 0xDB, false},
    {"yen", 0xA5, 0xB4, false},    {"brvbar", 0xA6, 0xFF, false}, {"sect", 0xA7, 0xA4, false},
    {"uml", 0xA8, 0xAC, false},    {"copy", 0xA9, 0xA9, false},   {"ordf", 0xAA, 0xBB, false},
    {"laquo", 0xAB, 0xC7, false},  {"not", 0xAC, 0xC2, false},    {"reg", 0xAE, 0xA8, false},
    {"macr", 0xAF, 0xF8, false},   {"deg", 0xB0, 0xA1, false},    {"plusmn", 0xB1, 0xB1, false},
    {"sup2", 0xB2, 0xFF, false},   {"sup3", 0xB3, 0xFF, false},   {"acute", 0xB4, 0xAB, false},
    {"micro", 0xB5, 0xB5, false},  {"para", 0xB6, 0xA6, false},   {"middot", 0xB7, 0xE1, false},
    {"cedil", 0xB8, 0xFC, false},  {"sup1", 0xB9, 0xFF, false},   {"ordm", 0xBA, 0xBC, false},
    {"raquo", 0xBB, 0xC8, false},  {"frac14", 0xBC, 0xFF, false}, {"frac12", 0xBD, 0xFF, false},
    {"half", 0xBD, 0xFF, false},   {"frac34", 0xBE, 0xFF, false}, {"iquest", 0xBF, 0xC0, false},
    {"Agrave", 0xC0, 0xCB, false}, {"Aacute", 0xC1, 0xE7, false}, {"Acirc", 0xC2, 0xE5, false},
    {"Atilde", 0xC3, 0xCC, false}, {"Auml", 0xC4, 0x80, false},   {"Aring", 0xC5, 0x81, false},
    {"AElig", 0xC6, 0xAE, false},  {"Ccedil", 0xC7, 0x82, false}, {"Egrave", 0xC8, 0xE9, false},
    {"Eacute", 0xC9, 0x83, false}, {"Ecirc", 0xCA, 0xE6, false},  {"Euml", 0xCB, 0xE8, false},
    {"Igrave", 0xCC, 0xED, false}, {"Iacute", 0xCD, 0xEA, false}, {"Icirc", 0xCE, 0xEB, false},
    {"Iuml", 0xCF, 0xEC, false},   {"ETH", 0xD0, 0xFF, false},    {"Ntilde", 0xD1, 0x84, false},
    {"Ograve", 0xD2, 0xF1, false}, {"Oacute", 0xD3, 0xEE, false}, {"Ocirc", 0xD4, 0xEF, false},
    {"Otilde", 0xD5, 0xCD, false}, {"Ouml", 0xD6, 0x85, false},   {"times", 0xD7, 0xFF, false},
    {"Oslash", 0xD8, 0xAF, false}, {"Ugrave", 0xD9, 0xF4, false}, {"Uacute", 0xDA, 0xF2, false},
    {"Ucirc", 0xDB, 0xF3, false},  {"Uuml", 0xDC, 0x86, false},   {"Yacute", 0xDD, 0xFF, false},
    {"THORN", 0xDE, 0xFF, false},  {"szlig", 0xDF, 0xA7, false},  {"agrave", 0xE0, 0x88, false},
    {"aacute", 0xE1, 0x87, false}, {"acirc", 0xE2, 0x89, false},  {"atilde", 0xE3, 0x8B, false},
    {"auml", 0xE4, 0x8A, false},   {"aring", 0xE5, 0x8C, false},  {"aelig", 0xE6, 0xBE, false},
    {"ccedil", 0xE7, 0x8D, false}, {"egrave", 0xE8, 0x8F, false}, {"eacute", 0xE9, 0x8E, false},
    {"ecirc", 0xEA, 0x90, false},  {"euml", 0xEB, 0x91, false},   {"igrave", 0xEC, 0x93, false},
    {"iacute", 0xED, 0x92, false}, {"icirc", 0xEE, 0x94, false},  {"iuml", 0xEF, 0x95, false},
    {"eth", 0xF0, 0xFF, false},    {"ntilde", 0xF1, 0x96, false}, {"ograve", 0xF2, 0x98, false},
    {"oacute", 0xF3, 0x97, false}, {"ocirc", 0xF4, 0x99, false},  {"otilde", 0xF5, 0x9B, false},
    {"ouml", 0xF6, 0x9A, false},   {"divide", 0xF7, 0xD6, false}, {"oslash", 0xF8, 0xBF, false},
    {"ugrave", 0xF9, 0x9D, false}, {"uacute", 0xFA, 0x9C, false}, {"ucirc", 0xFB, 0x9E, false},
    {"uuml", 0xFC, 0x9F, false},   {"yacute", 0xFD, 0xFF, false}, {"thorn", 0xFE, 0xFF, false},
    {"yuml", 0xFF, 0xD8, false},
};

const XmlReferenceTable::Entry* XmlReferenceTable::find(const char8* name, int32 length)
{
    if (!name || length < 0) return nullptr;
    // The given name need not be terminated, so its length characters are compared first and the
    // entry must then end at that point: "am" matches the start of "amp", but the next character
    // is "p", so it is refused. Case counts, as "Auml" and "auml" are different rows. Length 0
    // finds nothing, since no entry name is empty.
    for (const Entry& entry : entries)
        if (std::strncmp(entry.name, name, size_t(length)) == 0 && entry.name[length] == 0) return &entry;
    return nullptr;
}

namespace
{

int32 digitValue(char8 c, int32 base)
{
    int32 value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // Letters are valued as hex digits whatever the base, and this test sorts them out: "a" is 10,
    // accepted in base 16 and refused in base 10. A character that is no digit keeps its -1.
    return value < base ? value : -1;
}

// The low 8 bits of a number of at least one digit; 0 when a character is no digit.
uint8 lowByteOfNumber(const char8* digits, int32 length, int32 base)
{
    // Bodies of just "#" or "#x" arrive here without digits.
    if (length < 1) return 0;
    uint32 low = 0; // arithmetic modulo 256 keeps exactly the low byte of any length
    for (int32 i = 0; i < length; ++i)
    {
        int32 digit = digitValue(digits[i], base);
        if (digit < 0) return 0;
        // Decimal "300" runs through 3 and 30 to 300, which is cut to 44. A multiple of 256 gives
        // 0 and so looks the same to the caller as a failed decode.
        low = (low * uint32(base) + uint32(digit)) & 0xFF;
    }
    return uint8(low);
}

} // namespace

uint8 decodeXmlReference(const char8* body, int32 length, XmlReferenceColumn column)
{
    if (!body || length < 1) return 0;
    if (body[0] == '#')
    {
        // Only a lower-case "x" selects hex. "#X41" goes to the decimal reader, where "X" is no
        // digit, and gives 0. The length is tested first because the body may be "#" alone.
        if (length > 1 && body[1] == 'x') return lowByteOfNumber(body + 2, length - 2, 16);
        return lowByteOfNumber(body + 1, length - 1, 10);
    }
    const XmlReferenceTable::Entry* entry = XmlReferenceTable::find(body, length);
    if (!entry) return 0;
    // The column matters for names only: "auml" gives 0xE4 in the ISO column and 0x8A in the Mac
    // one, while "#xE4" gives 0xE4 for both.
    return column == XmlReferenceColumn::iso8859_1 ? entry->isoCode : entry->macCode;
}

} // namespace Quelmarsh
