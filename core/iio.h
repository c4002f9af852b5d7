#pragma once

#include "core/iofwd.h"

namespace Quelmarsh::Core
{

// Root of the type-erased serializers over an input and an output.
template <class Input, class Output>
class IAnySerializer
{
};

// Reads a value of its type from the input and writes one to the output. The value
// is given by its untyped address; a text write replaces the output's content.
template <class Input, class Output>
class IIO : public IAnySerializer<Input, Output>
{
public:
    virtual bool read(void* value, Input& input) = 0;
    virtual bool write(const void* value, Output& output) = 0;
    virtual ~IIO() = default;
};

} // namespace Quelmarsh::Core
