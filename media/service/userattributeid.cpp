/*
 * Translates between the id of a user attribute and its kind, number and display name. parse tells
 * the kind by the prefix and takes the name from the text after the first underscore; make goes
 * the other way and puts the prefix before the stem that stemOf distils from the name. The round
 * trip is lossy: "My -- Tag!" becomes "UserText_My_Tag", which parses back as "My Tag".
 */
#include "media/service/userattributeid.h"

#include "media/model/iuserattribute.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

constexpr const char8* kNumberPrefix = "UserNum";
constexpr const char8* kYesNoPrefix = "UserBool_";
constexpr const char8* kTextPrefix = "UserText_";

bool startsWith(const char8* text, const char8* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isAsciiLetterOrDigit(char8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters and digits of the name; each run of other characters between two of them
// becomes one '_', and digits before the first letter are dropped.
String stemOf(const char8* name)
{
    String stem;
    bool separatorPending = false;
    for (const char8* c = name; *c; ++c)
    {
        if (!isAsciiLetterOrDigit(*c))
        {
            separatorPending = true;
            continue;
        }
        if (stem.isEmpty())
        {
            // While the stem is empty, digits are skipped and no '_' is written, so it starts with
            // a letter. "3rd - Mix 2!" gives "rd_Mix_2": the '3' goes, " - " becomes one '_', and
            // the final '!' only sets the pending flag, which is never written out.
            if (*c >= '0' && *c <= '9') continue;
        }
        else if (separatorPending)
            stem.append('_');
        separatorPending = false;
        stem.append(*c);
    }
    return stem;
}

} // namespace

// "UserNum12_Beats_Long" gives kind kUserNumber, number 12 and the name "Beats Long". An id such
// as "UserText_" answers false although the result has been filled, so false alone does not mean
// the result is unchanged.
bool UserAttributeId::parse(const char8* id, UserAttributeId& result)
{
    if (!id) return false;
    int32 kind = 0;
    int32 number = 0;
    if (startsWith(id, kNumberPrefix))
    {
        kind = kUserNumber;
        for (const char8* digit = id + std::strlen(kNumberPrefix); *digit >= '0' && *digit <= '9'; ++digit)
        {
            number = number * 10 + (*digit - '0');
            // Testing after each digit keeps the number at 32767 or less before the next
            // multiplication, so the int32 cannot overflow (at most 327679) and the later cast to
            // int16 loses nothing.
            if (number >= kNumberLimit) return false;
        }
    }
    else if (startsWith(id, kYesNoPrefix))
        kind = kUserYesNo;
    else if (startsWith(id, kTextPrefix))
        kind = kUserText;
    else
        return false;

    const char8* underscore = std::strchr(id, '_');
    String name(underscore ? underscore + 1 : "");
    name.replaceChars8("_", ' ');
    result.kind = kind;
    result.number = static_cast<int16>(number);
    result.displayName = name;
    return !name.isEmpty();
}

String UserAttributeId::make(const char16* displayName, int32 kind, int32 number)
{
    String name(displayName ? displayName : u"");
    name.trim();
    name.toMultiByte(kCP_Default);
    String stem = stemOf(name.text8());
    if (stem.isEmpty()) return {};

    String id;
    switch (kind)
    {
    case kUserText:
        id.assign(kTextPrefix);
        break;
    case kUserNumber:
        if (number < 0 || number >= kNumberLimit) return {};
        id.printf("%s%d_", kNumberPrefix, static_cast<int>(number));
        break;
    case kUserYesNo:
        id.assign(kYesNoPrefix);
        break;
    default:
        return {};
    }
    return id.append(stem);
}

} // namespace Quelmarsh::QmMedia::MediaService
