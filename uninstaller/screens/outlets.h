#pragma once

#include "core/string.h"

namespace Quelmarsh::Wendrake
{

// What a front end shows of a screen's controls; the screens fill them, front ends
// only read them.
struct TextField
{
    Core::String text;
};

struct Button
{
    bool acceptsFirstResponder = true;
};

} // namespace Quelmarsh::Wendrake
