#pragma once

#include "core/string.h"

namespace Quelmarsh::Wendrake
{

// What a front end shows of a screen's controls; the screens fill them on the main
// thread, front ends only read them.
struct TextField
{
    Core::String text;
    bool hidden = false;
};

struct Button
{
    bool acceptsFirstResponder = true;
    bool hidden = false;
};

// A bar from minValue to maxValue; values outside show it empty or full.
struct ProgressIndicator
{
    double value = 0;
    double minValue = 0;
    double maxValue = 100;
};

} // namespace Quelmarsh::Wendrake
