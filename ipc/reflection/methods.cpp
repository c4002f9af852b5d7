/*
 * Stores call values by position.
 */
#include "ipc/reflection/methods.h"

namespace Quelmarsh::RTK
{

void ParameterValues::set(uint32 position, std::unique_ptr<IAnyValue> value)
{
    // Setting position 4 with two places grows to five, leaving 2 and 3 null.
    if (position >= slots.size()) slots.resize(position + 1);
    slots[position] = std::move(value);
}

IAnyValue* ParameterValues::valueAt(uint32 position)
{
    return position < slots.size() ? slots[position].get() : nullptr;
}

} // namespace Quelmarsh::RTK
