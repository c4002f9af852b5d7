#pragma once

#include "base/ftypes.h"
#include "core/iofwd.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyvalue.h"

namespace Quelmarsh::Core
{
class IORegistry;
}

namespace Quelmarsh::RPC
{

// The text forms in which RPC messages carry values: for each reflected type, the text
// IO that the toolkit's IO registry keeps under the type's name.
class ValueTexts
{
public:
    // Over the process-wide IO registry.
    ValueTexts();
    explicit ValueTexts(Core::IORegistry& registry);

    // The text IO of the type, or null when it has none.
    Core::TextIO* find(RTK::TypeId type) const;

    // False when the value's type has no text form or the form refuses the value.
    bool write(const RTK::IAnyValue& value, Core::String& text) const;
    // Reads into the value as far as the text allows; false when it stopped short.
    bool read(RTK::IAnyValue& value, Core::StringView text) const;

    bool writeInt32(int32 value, Core::String& text) const;
    bool readInt32(Core::StringView text, int32& value) const;

private:
    Core::IORegistry& registry;
    Core::TextIO* int32Text;
};

} // namespace Quelmarsh::RPC
