#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/typerepository.h"
#include "registry/records/values.h"

namespace Quelmarsh::ServiceRegistry
{

// The text of an encoded string: its bytes through the current encoding (Base64).
struct EncodedStringSerializer
{
    using Value = EncodedString;

    static RTK::TypeId typeId() { return RTK::typeIdOf<EncodedString>(); }
    static bool fromText(Core::StringView text, EncodedString& value);
    static bool toText(const EncodedString& value, Core::String& text);
};

} // namespace Quelmarsh::ServiceRegistry
