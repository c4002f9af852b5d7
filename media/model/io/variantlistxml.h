#pragma once

#include "base/fvariant.h"
#include "media/model/itlist.h"

namespace Quelmarsh
{
class IString;
}

namespace Quelmarsh::MediaIO
{

// Value lists in XML form: the object list "variant", one CmVariant per value, which
// stores itself. Empty slots are passed over.
tresult variantsToXml(QmMedia::ITConstList<FVariant>* values, IString* out);
// A new value list owning its values (objects other than CmVariant are passed over),
// or null when the text is no list document.
QmMedia::ITList<FVariant>* variantsFromXml(const char8* text);

} // namespace Quelmarsh::MediaIO
