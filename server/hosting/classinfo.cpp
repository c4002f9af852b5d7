/*
 * Turns the fixed-size class records of a plug-in factory into owned strings and values. There is
 * one constructor per record kind, and each reads its text fields through textOfField, so a field
 * without a terminating NUL is still read within its bounds. The sub-category text is split into a
 * list on the way in and can be joined again for output.
 */
#include "server/hosting/classinfo.h"

#include "server/hosting/fixedtext.h"

#include <cstring>

namespace Quelmarsh::Qyx3::Hosting
{
namespace
{

FUID idOf(const uint8 (&bytes)[16])
{
    FUID id;
    std::memcpy(id.bytes(), bytes, 16);
    return id;
}

} // namespace

// Vendor, version, SDK version and sub-categories stay empty and the flags 0. Module::classInfos
// relies on the empty vendor to know that it must fill in the factory's.
ClassInfo::ClassInfo(const Quelmarsh::ClassInfo& record)
    : id(idOf(record.cid)), classCardinality(record.cardinality),
      classCategory(textOfField(record.category, sizeof record.category)),
      className(textOfField(record.name, sizeof record.name))
{
}

ClassInfo::ClassInfo(const ClassInfo2& record)
    : id(idOf(record.cid)), classCardinality(record.cardinality),
      classCategory(textOfField(record.category, sizeof record.category)),
      className(textOfField(record.name, sizeof record.name)),
      classVendor(textOfField(record.vendor, sizeof record.vendor)),
      classVersion(textOfField(record.version, sizeof record.version)),
      classSdkVersion(textOfField(record.sdkVersion, sizeof record.sdkVersion)),
      classSubCategories(splitSubCategories(textOfField(record.subCategories, sizeof record.subCategories))),
      flags(record.classFlags)
{
}

// The UTF-16 fields are measured in units with std::size, since sizeof would give bytes and read
// past the field. Category and sub-categories are 8-bit here too, so sizeof fits them.
ClassInfo::ClassInfo(const ClassInfoUnicode& record)
    : id(idOf(record.cid)), classCardinality(record.cardinality),
      classCategory(textOfField(record.category, sizeof record.category)),
      className(textOfField(record.name, std::size(record.name))),
      classVendor(textOfField(record.vendor, std::size(record.vendor))),
      classVersion(textOfField(record.version, std::size(record.version))),
      classSdkVersion(textOfField(record.sdkVersion, std::size(record.sdkVersion))),
      classSubCategories(splitSubCategories(textOfField(record.subCategories, sizeof record.subCategories))),
      flags(record.classFlags)
{
}

std::string ClassInfo::subCategoriesText() const
{
    std::string text;
    for (size_t i = 0; i < classSubCategories.size(); ++i)
    {
        if (i > 0) text += '|';
        text += classSubCategories[i];
    }
    return text;
}

// "Fx||Delay|" gives "Fx", "" and "Delay". Joined again that is "Fx||Delay", so a trailing '|'
// does not survive the round trip.
std::vector<std::string> ClassInfo::splitSubCategories(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
    {
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    // After a trailing '|', and for an empty text, start equals the size and no piece is added.
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace Quelmarsh::Qyx3::Hosting
