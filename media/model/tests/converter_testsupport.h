#pragma once

#include "base/fstring.h"
#include "base/fvariant.h"
#include "media/model/iattributeconverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace Quelmarsh::QmMedia::Testing
{

// Reads a UTF-8 text through a raw converter; nothing when it fails.
inline std::optional<FVariant> readText(const IAttributeConverter& converter, const char8* text)
{
    FVariant value;
    if (!converter.fromText(text, static_cast<int32>(std::strlen(text)), value)) return std::nullopt;
    return value;
}

// The UTF-8 display text of a value; nothing when the converter gives none.
inline std::optional<std::string> showValue(const IAttributeConverter& converter, const FVariant& value)
{
    String text;
    if (!converter.toText(value, text)) return std::nullopt;
    EXPECT_FALSE(text.isWideString());
    return std::string(text.text8(), static_cast<std::size_t>(text.length()));
}

} // namespace Quelmarsh::QmMedia::Testing
