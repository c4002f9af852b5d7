#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::Model
{

// The process's arguments, the program path first. Positions point at arguments
// and run from begin to end.
class ICommandLine
{
public:
    virtual ~ICommandLine() = default;
    virtual const Core::String* begin() const = 0;
    virtual const Core::String* end() const = 0;
    // The first argument equal to the text, or end.
    virtual const Core::String* find(const Core::String& text) const = 0;
    virtual int32 count() const = 0;
};

} // namespace Quelmarsh::Model
