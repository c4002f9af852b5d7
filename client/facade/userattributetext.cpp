/*
 * Reads user-attribute ids into the host's record and doubles quotes in texts. For an id, a prefix
 * test picks the kind and cuts out the raw name, then one shared tail turns it into the display
 * name and fills the record. The functions keep nothing between calls.
 */
#include "client/facade/userattributetext.h"

#include "base/fstring.h"
#include "base/istring.h"

#include <cstring>
#include <string>

namespace Quelmarsh::Obrinet
{
namespace
{

// Has no underscore, unlike the other two, because the digits follow it directly.
constexpr const char8* kNumberPrefix = "UserNum";
constexpr const char8* kYesNoPrefix = "UserBool_";
constexpr const char8* kTextPrefix = "UserText_";
// Where the number of a "UserNum" id stands.
constexpr int32 kNumberIndex = 7;

bool startsWith(const char8* text, const char8* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text after the first '_', or the empty text.
std::string afterFirstUnderscore(const char8* id)
{
    // Only the first underscore splits: "UserText_My_Tag" gives "My_Tag".
    const char8* underscore = std::strchr(id, '_');
    return underscore ? std::string(underscore + 1) : std::string();
}

} // namespace

bool parseUserAttributeId(const char8* attributeId, QmMedia::UserAttributeDescription* record)
{
    if (!attributeId || !record) return false;
    std::string name;
    if (startsWith(attributeId, kNumberPrefix))
    {
        record->kind = QmMedia::kUserNumber;
        int32 number = 0;
        // "UserNum2_Peak_Level" gives precision 2 and the name "Peak Level".
        if (ConstString(attributeId).scanInt32(number, kNumberIndex, false))
        {
            record->precision = static_cast<int16>(number);
            name = afterFirstUnderscore(attributeId);
        }
    }
    else if (startsWith(attributeId, kYesNoPrefix))
    {
        record->kind = QmMedia::kUserYesNo;
        name = afterFirstUnderscore(attributeId);
    }
    else if (startsWith(attributeId, kTextPrefix))
    {
        record->kind = QmMedia::kUserText;
        name = afterFirstUnderscore(attributeId);
    }
    else
        return false;

    // Replacing bytes before the decoding is enough, as no multi-byte UTF-8 character contains the
    // byte of '_'.
    for (char8& c : name)
        if (c == '_') c = ' ';
    String displayName(name.c_str());
    // A name that is not UTF-8 cannot be shown: it reads as none.
    if (!displayName.toWideString(kCP_Utf8)) displayName = String(u"");
    // Either text of the record may be null. An empty name is written too, so no earlier one stays
    // behind.
    if (record->displayName)
        record->displayName->setText16(displayName.isEmpty() ? u"" : displayName.text16());
    if (record->id) record->id->setText8(attributeId);
    return !displayName.isEmpty();
}

void escapeQuotes(IString* text)
{
    if (!text) return;
    // The conversion runs on a copy, so a failure leaves the caller's text alone.
    String original(text);
    if (!original.toMultiByte(kCP_Utf8)) return;
    const char8* bytes = original.isEmpty() ? "" : original.text8();
    std::string quoted;
    for (const char8* c = bytes; *c; ++c)
    {
        quoted += *c;
        // "it's" becomes "it''s"; a second call would double again, giving four quotes.
        if (*c == '\'') quoted += '\'';
    }
    text->setText8(quoted.c_str());
}

} // namespace Quelmarsh::Obrinet
