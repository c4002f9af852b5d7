#include "cm/cmvariant.h"

#include "base/fstring.h"
#include "framework/services/value.h"

#include <cmath>

namespace Quelmarsh
{

// No bound value keeps a float of its own, so a float goes in as an integer.
void CmVariant::applyTo(Binding::Value* target) const
{
    if (!target) return;
    switch (getKind())
    {
    case kInteger:
        target->applyInt(static_cast<int32>(getInt()), true);
        return;
    case kFloat:
        target->applyInt(Binding::truncateToInt32(getFloat()), true);
        return;
    case kString16:
        target->setText(value.string16 ? value.string16 : u"", true);
        return;
    default:
    {
        String text;
        if (!getString(text)) text.assign(u"");
        text.toWideString();
        const char16* wide = text.text16();
        target->setText(wide ? wide : u"", true);
        return;
    }
    }
}

} // namespace Quelmarsh
