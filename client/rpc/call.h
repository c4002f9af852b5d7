#pragma once

#include "base/ftypes.h"
#include "core/stringview.h"
#include "ipc/reflection/ireflectedtype.h"
#include "ipc/reflection/methods.h"

#include <memory>

namespace Quelmarsh::RPC
{

// One method call: the reflected method and its values, the result at position 0 and
// the arguments from 1 on in parameter order.
struct Call
{
    const RTK::IMethod* method = nullptr;
    std::unique_ptr<RTK::ParameterValues> values;

    bool returnsVoid() const;
};

// A call of the interface's method of that name, holding a new result value of the
// method's result type; null when the interface has no such method or the result type
// cannot be made.
std::unique_ptr<Call> makeCall(const RTK::IReflectedType& interfaceType, Core::StringView methodName);

// Appends a new value of the type, set from the given one (an address of a value of
// that type). False when the type cannot be made.
bool addArgument(RTK::ParameterValues& values, RTK::TypeId type, const void* value);

// A new value of the registered type, holding the type's default; null when the type
// has no value creator.
std::unique_ptr<RTK::IAnyValue> newValue(RTK::TypeId type);

} // namespace Quelmarsh::RPC
