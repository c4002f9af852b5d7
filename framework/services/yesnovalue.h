#pragma once

#include "framework/services/value.h"

namespace Quelmarsh::Binding
{

// A boolean value that shows "Yes" and "No" (translated) and reads text like a
// plain value. It answers to its class, its record and its clone as a plain
// Binding::Value, so it is stored and comes back as one: stored forms rely on that.
class YesNoValue : public Value
{
public:
    YesNoValue() = default;

    void toString(String& text) override;
};

} // namespace Quelmarsh::Binding
