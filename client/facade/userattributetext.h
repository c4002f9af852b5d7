#pragma once

#include "media/service/varnholdrecords.h"

namespace Quelmarsh
{
class IString;
}

namespace Quelmarsh::Obrinet
{

// Reads a user-attribute id into the host's record. The three forms, compared exactly:
// "UserNum" with a number at index 7 (kind 2, the number's low 16 bits as precision),
// "UserBool_" (kind 3) and "UserText_" (kind 1), each followed by the display name,
// which is the text after the first '_' with every '_' a blank. For one of these forms
// the kind is set, the display name (UTF-16) and the id (8-bit) are written into the
// record's texts, and the answer is whether the display name is not empty; a
// "UserNum" id without its number keeps its precision and gets an empty name. An id of
// another form, a null id or a null record answer false and change nothing.
bool parseUserAttributeId(const char8* attributeId, QmMedia::UserAttributeDescription* record);

// Writes the text back as 8-bit UTF-8 with every single quote doubled, so that it can
// stand between single quotes. A null text, or a wide text that is not valid UTF-16,
// is left as it is.
void escapeQuotes(IString* text);

} // namespace Quelmarsh::Obrinet
