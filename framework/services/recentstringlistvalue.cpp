/*
 * Keeps the newest-first order on top of the inherited list by editing it at index 0 and at the
 * tail, and carries the entry limit along in the attribute form.
 */
#include "framework/services/recentstringlistvalue.h"

#include "framework/streams/archives/fattributes.h"

#include <algorithm>

namespace Quelmarsh::Binding
{

namespace
{
FUnknown* createRecentStringListValue()
{
    return static_cast<FObject*>(new RecentStringListValue);
}
} // namespace

MetaClass RecentStringListValue::metaClassRecord("URecentStringListValue", &createRecentStringListValue,
                                                 nullptr, &StringListValue::metaClassRecord);

bool RecentStringListValue::storeAttributes(FAttributes* attributes)
{
    if (!StringListValue::storeAttributes(attributes)) return false;
    attributes->storeValue("Max Recent", maxRecent);
    return true;
}

bool RecentStringListValue::restoreAttributes(FAttributes* attributes)
{
    if (!StringListValue::restoreAttributes(attributes)) return false;
    attributes->getInt32("Max Recent", maxRecent);
    return true;
}

void RecentStringListValue::addString(const char16* text)
{
    // The duplicate goes before the room check, so it frees its own place. With a limit of 3 and
    // A, B, C, adding C gives C, A, B, and adding D to that gives D, C, A.
    if (const int32 existing = indexOfString(text); existing >= 0) removeStringAt(existing);
    if (getStringCount() >= maxRecent) removeStringAt(maxRecent - 1);
    insertStringAt(0, text);
}

void RecentStringListValue::setMaxRecent(int32 n)
{
    // The floor of 0 lets the loop end on an empty list; a count cannot fall to a negative bound.
    const int32 kept = std::max(n, 0);
    while (getStringCount() > kept)
        removeStringAt(getStringCount() - 1);
    maxRecent = n;
}

} // namespace Quelmarsh::Binding
