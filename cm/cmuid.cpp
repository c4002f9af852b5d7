/*
 * Converts a 16-byte id to and from text and uses the hex form to store it in archives and
 * attributes. The short form is a separate encoding that packs the bits five at a time, lowest
 * first, after reordering the bytes.
 */
#include "cm/cmuid.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fstring.h"
#include "cm/cmstringstream.h"

#include <cstring>

namespace Quelmarsh
{

namespace
{

// The short form reads the bytes in this order: the first three words of the id
// turned around. The order is its own inverse.
constexpr int kShortOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int hexDigit(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

} // namespace

MetaClass CmUID::metaClassRecord("CmUID", &createCmObject<CmUID>, nullptr, &CmObject::metaClassRecord);

bool CmUID::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("CmUID", true)) return false;
    return std::memcmp(bytes(), static_cast<const CmUID*>(other)->bytes(), 16) == 0;
}

bool CmUID::store(FArchive* archive)
{
    String text;
    toString(text);
    return archive && writeStringToArchive(text, *archive);
}

bool CmUID::restore(FArchive* archive)
{
    String text;
    // When nothing can be read the id keeps its former bytes, and the result is still true.
    if (archive && readStringFromArchive(text, *archive)) setFromHexText(text.text8());
    return true;
}

void CmUID::toString(String& result) const
{
    char8 text[33];
    FUID::toString(text);
    result.assign(text);
}

void CmUID::setFromHexText(const char8* text)
{
    if (!text) return;
    size_t used = strnlen(text, 32);
    // "4F" gives 4 << 4 | 15 = 0x4F. With an odd length the last pair takes the terminator as its
    // second character, which counts as 0.
    for (size_t k = 0; 2 * k < used; ++k)
        bytes()[k] = static_cast<uint8>((hexDigit(text[2 * k]) << 4) | hexDigit(text[2 * k + 1]));
}

void CmUID::toShortString(String& result) const
{
    uint8 reordered[16];
    for (int i = 0; i < 16; ++i)
        reordered[i] = bytes()[kShortOrder[i]];
    char8 text[kShortLength + 1] = {};
    for (int bit = 0; bit < 128; ++bit)
    {
        // Bit 0 of the second byte is bit 8 overall, so it lands in group 1 as bit 3 and adds 8
        // there. The last of the 26 groups holds just the three bits 125 to 127.
        if (reordered[bit / 8] & (1u << (bit % 8))) text[bit / 5] = char8(text[bit / 5] | (1 << (bit % 5)));
    }
    for (int group = 0; group < kShortLength; ++group)
        text[group] = char8(text[group] < 10 ? '0' + text[group] : 'A' + text[group] - 10);
    result.assign(text);
}

void CmUID::fromShortString(const char8* text)
{
    if (!text) return;
    uint8 reordered[16] = {};
    size_t length = strnlen(text, kShortLength);
    for (int bit = 0; bit < 128; ++bit)
    {
        size_t group = size_t(bit / 5);
        if (group >= length) break;
        auto c = static_cast<uint8>(text[group]);
        // 'A' is 65 and gives 10. Lower-case 'a' gives 42, whose low five bits are 10 as well, so
        // both cases read alike.
        int value = c > 64 ? c - 55 : c - 48;
        if (value & (1 << (bit % 5))) reordered[bit / 8] = uint8(reordered[bit / 8] | (1u << (bit % 8)));
    }
    // Writing through the same table undoes the reordering of toShortString, because the order is
    // its own inverse.
    for (int i = 0; i < 16; ++i)
        bytes()[kShortOrder[i]] = reordered[i];
}

bool CmUID::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    String hex;
    toString(hex);
    hex.toWideString(0);
    return attributes->setString("GUID", hex, true);
}

bool CmUID::restoreAttributes(FAttributes* attributes)
{
    const char16* text = attributes ? attributes->getUnicode("GUID") : nullptr;
    if (!text) return false;
    String hex(text);
    return hex.toMultiByte(0) && fromString(hex.text8());
}

} // namespace Quelmarsh
