#pragma once

#include "core/any.h"
#include "core/binarycoder.h"

namespace Quelmarsh::DTOIPC
{

// The message coder of a data-object connection: every message is exactly one typed
// value. Connections hold their coder shared.
class IDTOIO
{
public:
    // The value, or an empty value when the message holds no well-formed one.
    virtual Core::AnyObject read(Core::BinaryCoder& coder) = 0;
    // False, with nothing sent, when the value cannot be written.
    virtual bool write(const Core::AnyObject& value, Core::BinaryCoder& coder) = 0;
    virtual ~IDTOIO() = default;
};

} // namespace Quelmarsh::DTOIPC
