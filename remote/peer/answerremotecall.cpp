/*
 * Turns one remote call message into a direct method call on a service object. The request is
 * decoded, its method index, argument count and argument types are checked against the remote
 * method table, and then the method is invoked through untyped pointers. The result value made
 * beforehand is filled by that call and moved into the response.
 */
#include "remote/peer/answerremotecall.h"

#include "core/stringview.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/messageview.h"
#include "ipc/dataobjects/remotemessages.h"
#include "remote/remoteinterface.h"

#include <cstring>

namespace Quelmarsh::Zentrome::Peer
{
namespace
{

using DTOIPC::Result;

// The method the call names, when its arguments are the ones the method describes.
const Core::FunctionEntry* checkedMethod(const DTOIPC::RemoteCall& call)
{
    const auto methods = remoteMethods().entries();
    if (call.method >= methods.size()) return nullptr;
    const Core::FunctionEntry& entry = methods[call.method];
    const Core::FunctionInfo& description = *entry.function;
    // The low byte of the signature is the argument count: 0x0102 would give 2.
    const uint8 count = uint8(description.signature & 0xFF);
    if (call.argCount != count) return nullptr;
    for (uint8 i = 0; i < count; ++i)
    {
        const Core::AnyObject& argument = call.args[i];
        const char* expected = description.argumentTypes[i];
        // The empty test comes first because type() is dereferenced next. Types are compared by
        // full name and must match exactly; nothing is converted.
        if (!DTOIPC::holdsValue(argument) || !expected ||
            argument.type()->fullName() != Core::StringView(expected, std::strlen(expected)))
            return nullptr;
    }
    return &entry;
}

} // namespace

Result answerRemoteCall(ITVarn<Core::SameType>& service, Core::AnyObject& request, Core::AnyObject& answer)
{
    const auto* call = DTOIPC::messageAs<DTOIPC::RemoteCall>(request, "DTOIPC::Remote::Call");
    if (!call) return Result::kNotHandled;
    const Core::FunctionEntry* method = checkedMethod(*call);
    if (!method)
    {
        answer = DTOIPC::makeRemoteResponse({Core::String("ERROR: invalid call"), {}});
        return Result::kNotHandled;
    }

    DTOIPC::RemoteResponse response;
    const Core::TypeInfo* resultType = method->returnType();
    if (resultType && resultType->fullName() != "void") response.value = Core::AnyObject::create(resultType);

    Core::ArgumentLink links[DTOIPC::RemoteCall::kMaxArguments];
    const Core::ArgumentLink* head = nullptr;
    // Linked from last to first, so that each link can point at its successor: with two arguments
    // links[1] ends the list and links[0] becomes the head. Without arguments head stays null.
    for (std::size_t i = call->argCount; i-- > 0;)
    {
        links[i] = {call->args[i].value(), head};
        head = &links[i];
    }
    method->invoke(static_cast<void*>(&service), response.value.value(), head);

    answer = DTOIPC::makeRemoteResponse(std::move(response));
    return Result::kHandled;
}

} // namespace Quelmarsh::Zentrome::Peer
