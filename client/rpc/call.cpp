/*
 * Creates the values of a reflected method call through the type repository. A call starts with
 * its result value, and arguments are appended after it, so a type without a creator shows up as
 * null or false before anything is sent.
 */
#include "client/rpc/call.h"

#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::RPC
{

bool Call::returnsVoid() const
{
    // A call without a method answers false, not true.
    return method && method->resultTypeId() == RTK::typeIdOf<void>();
}

std::unique_ptr<RTK::IAnyValue> newValue(RTK::TypeId type)
{
    // Held until the value is created, because the entry and its creator belong to the repository.
    auto guard = RTK::TypeRepository::lock();
    RTK::TypeEntry* entry = RTK::TypeRepository::entry(type);
    if (!entry || !entry->creator) return nullptr;
    return entry->creator->create();
}

std::unique_ptr<Call> makeCall(const RTK::IReflectedType& interfaceType, Core::StringView methodName)
{
    const RTK::IMethod* method = interfaceType.findMethod(methodName);
    if (!method) return nullptr;
    // Made before the call, so a failure leaves no half-filled call behind.
    auto result = newValue(method->resultTypeId());
    if (!result) return nullptr;
    auto call = std::make_unique<Call>();
    call->method = method;
    call->values = std::make_unique<RTK::ParameterValues>(1);
    call->values->setResult(std::move(result));
    return call;
}

bool addArgument(RTK::ParameterValues& values, RTK::TypeId type, const void* value)
{
    auto argument = newValue(type);
    if (!argument) return false;
    argument->assign(value);
    values.append(std::move(argument));
    return true;
}

} // namespace Quelmarsh::RPC
