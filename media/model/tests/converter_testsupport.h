#pragma once

#include "base/fstring.h"
#include "base/fvariant.h"
#include "framework/services/ihostclasses.h"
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

// Host classes that count their calls and make nothing.
class RefusingHostClasses final : public IHostClasses
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult createInstance(const FUID& interfaceId, void** object) override
    {
        ++calls;
        asked = interfaceId;
        *object = nullptr;
        return kResultFalse;
    }

    int calls = 0;
    FUID asked;
};

} // namespace Quelmarsh::QmMedia::Testing
