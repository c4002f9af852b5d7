/*
 * Builds the fixed-size records that describe a factory and its classes, and widens a class record
 * to UTF-16. The make functions trust their texts to be terminated, while the widening treats its
 * source as possibly unterminated. In both cases the target is zeroed first, and the copy helpers
 * rely on that for the terminator.
 */
#include "client/factory/pluginrecords.h"

#include <cstring>

namespace Quelmarsh
{

namespace
{

template <size_t size>
void copyText(char8 (&field)[size], const char8* text)
{
    // Stops one short of the field, so the last byte keeps the zero from the record's
    // initialisation; strncpy alone would not terminate a text that fills its count.
    if (text) std::strncpy(field, text, size - 1);
}

template <size_t units>
void widenText(char16 (&field)[units], const char8* text)
{
    // The last unit is never written and stays zero: a field of 64 units takes at most 63
    // characters. Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 where char8 is
    // signed, instead of 0xFFE9.
    for (size_t i = 0; i + 1 < units && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// The 8-bit fields of a record are zero-terminated within their size, but a record
// from outside may fill a field to its last byte: read no further than the field.
template <size_t size>
void copyField(char8 (&field)[size], const char8 (&from)[size])
{
    // Source and target share one size parameter, so fields of different sizes do not compile
    // here.
    std::memcpy(field, from, size - 1);
    field[size - 1] = 0;
}

template <size_t units, size_t size>
void widenField(char16 (&field)[units], const char8 (&from)[size])
{
    // The terminated copy is needed because widenText looks for a zero and knows only the target's
    // size, not the source's.
    char8 bounded[size];
    copyField(bounded, from);
    widenText(field, bounded);
}

} // namespace

FactoryInfo makeFactoryInfo(const char8* vendor, const char8* url, const char8* email, int32 flags)
{
    FactoryInfo info{};
    copyText(info.vendor, vendor);
    copyText(info.url, url);
    copyText(info.email, email);
    info.flags = flags;
    return info;
}

ClassInfo makeClassInfo(const FUID& classId, int32 cardinality, const char8* category, const char8* name)
{
    ClassInfo info{};
    std::memcpy(info.cid, classId.bytes(), sizeof info.cid);
    info.cardinality = cardinality;
    copyText(info.category, category);
    copyText(info.name, name);
    return info;
}

ClassInfo2 makeClassInfo2(const FUID& classId, int32 cardinality, const char8* category, const char8* name,
                          uint32 classFlags, const char8* subCategories, const char8* vendor,
                          const char8* version, const char8* sdkVersion)
{
    ClassInfo2 info{};
    std::memcpy(info.cid, classId.bytes(), sizeof info.cid);
    info.cardinality = cardinality;
    copyText(info.category, category);
    copyText(info.name, name);
    info.classFlags = classFlags;
    copyText(info.subCategories, subCategories);
    copyText(info.vendor, vendor);
    copyText(info.version, version);
    copyText(info.sdkVersion, sdkVersion);
    return info;
}

ClassInfoUnicode widenClassInfo(const ClassInfo2& info)
{
    ClassInfoUnicode wide{};
    std::memcpy(wide.cid, info.cid, sizeof wide.cid);
    wide.cardinality = info.cardinality;
    copyField(wide.category, info.category);
    widenField(wide.name, info.name);
    wide.classFlags = info.classFlags;
    copyField(wide.subCategories, info.subCategories);
    widenField(wide.vendor, info.vendor);
    widenField(wide.version, info.version);
    widenField(wide.sdkVersion, info.sdkVersion);
    return wide;
}

} // namespace Quelmarsh
