/*
 * Fills an archive description from XML. The constructor writes the defaults first, so parsing
 * overwrites just the fields that the document names. parse() asks the base parser for one
 * element, and startElement calls parseNextElement again for its children, so the call stack grows
 * with the nesting of the document. The flag insideArchiveInfo, set in startElement and cleared in
 * endElement, decides whether an "info" element reaches apply(), which writes into the
 * description.
 */
#include "media/content/archives/archiveinfoparser.h"

#include "media/content/archives/archiveinfo.h"

#include <cctype>
#include <cstring>
#include <string>

namespace Quelmarsh
{

namespace
{

// The first attribute with the name wins, and list entries that are no FXmlAttribute are skipped.
// Null tells a missing attribute from an empty one; startElement passes over both.
const char8* valueOf(CmArray& attributes, const char8* name)
{
    for (int32 i = 0; i < attributes.getCount(); ++i)
        if (auto* attribute = dynamic_cast<FXmlAttribute*>(attributes.at(i));
            attribute && attribute->equalsName(name))
            return attribute->value.text8();
    return nullptr;
}

// The 32 digits of a braced id "{8-4-4-4-12}" in their order, upper-cased; empty
// when the text is not exactly that.
std::string digitsOfBracedId(const char8* text)
{
    static constexpr char8 kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // sizeof counts the terminating zero, so the required length is 39 - 1 = 38: two braces, four
    // hyphens and 32 digits. Checking it first keeps text[i] inside the text throughout the loop.
    if (!text || std::strlen(text) != sizeof(kPattern) - 1) return {};
    std::string digits;
    for (size_t i = 0; i + 1 < sizeof(kPattern); ++i)
    {
        // isxdigit and toupper are undefined for negative values, which a signed char gives for
        // bytes above 127, hence the unsigned type.
        const auto c = static_cast<unsigned char>(text[i]);
        if (kPattern[i] != 'X')
        {
            if (c != static_cast<unsigned char>(kPattern[i])) return {};
            continue;
        }
        if (!std::isxdigit(c)) return {};
        digits.push_back(char8(std::toupper(c)));
    }
    return digits;
}

} // namespace

ArchiveInfoParser::ArchiveInfoParser(FStream* stream, QmMedia::ArchiveInfo* description)
    : FXmlParser(stream), info(description ? description : new QmMedia::ArchiveInfo)
{
    // The destructor releases info in both cases. A new description already carries the reference
    // from its creation, while one passed in needs another, or the caller's would be given away.
    if (description) info->addRef();
    setOptions(getOptions() | kStopAtRootEnd);
    using QmMedia::ArchiveInfo;
    info->set(ArchiveInfo::kArchiveInfoVersion, String(u"1"));
    info->set(ArchiveInfo::kVersion, String(u"1"));
    info->set(ArchiveInfo::kBrowseable, String(u"1"));
    info->set(ArchiveInfo::kLongFamilyName, String(u"Movrane 3.x Content"));
    info->set(ArchiveInfo::kShortFamilyName, String(u"Movrane3 Content"));
}

ArchiveInfoParser::~ArchiveInfoParser()
{
    info->release();
}

bool ArchiveInfoParser::parse()
{
    return parseNextElement(nullptr);
}

bool ArchiveInfoParser::startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData)
{
    if (!insideArchiveInfo)
        insideArchiveInfo = std::strcmp(name, "ArchiveInfo") == 0;
    else if (std::strcmp(name, "info") == 0)
    {
        const char8* field = valueOf(attributes, "name");
        const char8* value = valueOf(attributes, "value");
        if (field && *field && value && *value) apply(field, value);
    }
    if (isEmpty) return true;
    // Here depth is the number of elements open around this one. With a limit of 32, the 33rd
    // nested element that has content sets the error, which bounds the recursion; an empty element
    // has returned above and does not count.
    if (depth == kMaxDepth)
    {
        setError(kMalformed, name);
        return false;
    }
    ++depth;
    // The result is kept so that depth goes back down on failure as well as on success.
    const bool read = parseNextElement(userData);
    --depth;
    return read;
}

bool ArchiveInfoParser::endElement(const char8* name, void*)
{
    if (std::strcmp(name, "ArchiveInfo") == 0) insideArchiveInfo = false;
    return true;
}

void ArchiveInfoParser::apply(const char8* name, const char8* value)
{
    using QmMedia::ArchiveInfo;
    static constexpr struct
    {
        const char8* name;
        ArchiveInfo::Field field;
    } kFields[] = {{"FriendlyName", ArchiveInfo::kLongName},
                   {"ShortName", ArchiveInfo::kShortName},
                   {"GUID", ArchiveInfo::kGuid},
                   {"Manufacturer", ArchiveInfo::kManufacturer},
                   {"Comment", ArchiveInfo::kComment},
                   {"Website", ArchiveInfo::kWebsite}};
    for (const auto& known : kFields)
    {
        if (std::strcmp(name, known.name) != 0) continue;
        if (known.field != ArchiveInfo::kGuid)
        {
            info->set(known.field, String(value));
            return;
        }
        // Only a well-formed id becomes the identity; anything else makes it zero
        // (written as 32 zeros), so the archive does not open.
        FUID id;
        const std::string digits = digitsOfBracedId(value);
        if (!digits.empty()) QmMedia::parseArchiveId(String(digits.c_str()), id);
        info->setUID(id);
        return;
    }
}

} // namespace Quelmarsh
