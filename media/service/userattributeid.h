#pragma once

#include "base/fstring.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The ids of user attributes: "UserText_" + stem (kind 1), "UserNum" + number + "_" +
// stem (kind 2) and "UserBool_" + stem (kind 3), each optionally followed by a decimal
// counter that makes it unique.
struct UserAttributeId
{
    static constexpr int32 kNumberLimit = 32768;

    int32 kind = 0;
    int16 number = 0;
    String displayName; // the text after the first '_', each '_' a blank

    // False, leaving the result alone, for an id of none of the three forms (or a
    // number of "UserNum" that does not fit below kNumberLimit); otherwise fills the
    // result and answers whether the display name is not empty.
    static bool parse(const char8* id, UserAttributeId& result);

    // The id a new user attribute of the kind gets for the display name, without its
    // counter; empty for a name without letters or digits, an unsupported kind or a
    // number of kNumberLimit or above. Blanks at both ends of the name are ignored.
    static String make(const char16* displayName, int32 kind, int32 number);
};

} // namespace Quelmarsh::QmMedia::MediaService
