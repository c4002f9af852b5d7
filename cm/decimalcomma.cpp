/*
 * Rewrites a text's last comma in place; without one nothing changes.
 */
#include "cm/decimalcomma.h"

#include "base/fstring.h"

namespace Quelmarsh
{

void decimalCommaToPoint(String& text)
{
    int32 comma = text.findPrev(-1, ',');
    if (comma >= 0) text.setChar8(comma, '.');
}

} // namespace Quelmarsh
