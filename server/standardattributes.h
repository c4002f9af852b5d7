#pragma once

#include "base/ftypes.h"

#include <span>

namespace Quelmarsh::QmMedia
{
class IVarnholdSetup;
}

namespace Quelmarsh::Zentrome
{

// One attribute every server knows before any client registers its own: id, display
// name, type (0 text, 1 integer, 2 bool, 3 real, 4 url, 6 object) and precision (-1
// for none).
struct StandardAttribute
{
    const char8* id;
    const char16* displayName;
    int32 type;
    int16 precision;
};

// The standard attributes in the order they are registered.
std::span<const StandardAttribute> standardAttributes();

// Registers every standard attribute, in order, with flags 0 and no converter.
void registerStandardAttributes(QmMedia::IVarnholdSetup* setup);

} // namespace Quelmarsh::Zentrome
