#pragma once

#include "core/any.h"
#include "core/stringview.h"
#include "ipc/dataobjects/dataio.h"

namespace Quelmarsh::DTOIPC
{

// The message a typed value holds, seen as T, when the value's type is or derives from
// the named type; null for any other type and for a handle without a value.
template <class T>
T* messageAs(const Core::AnyObject& value, Core::StringView typeName)
{
    if (!holdsValue(value)) return nullptr;
    return static_cast<T*>(value.type()->cast(typeName, value.value()));
}

} // namespace Quelmarsh::DTOIPC
