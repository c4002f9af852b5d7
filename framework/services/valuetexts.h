#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Binding
{

// The translated words of the boolean values; the English word when there is no
// translation (or no translator).
const char16* onText();
const char16* offText();
const char16* yesText();
const char16* noText();

} // namespace Quelmarsh::Binding
