/*
 * Turns remote calls and responses into bytes and back, field by field, in an order that a read
 * and its matching write share. A step that fails ends the work with false, so a failed read may
 * leave its target partly filled and a failed write may leave bytes behind in the coder. The types
 * are registered just before typed values are coded; a call without arguments or a response
 * without a value skips that.
 */
#include "ipc/dataobjects/remotecallio.h"

#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"

namespace Quelmarsh::DTOIPC
{
namespace
{

constexpr uint8 kValueFollows = 0;
constexpr uint8 kNoValue = 1;

} // namespace

bool RemoteCallIO::readCall(RemoteCall& call, Core::BinaryCoder& coder)
{
    uint64 objectId = 0;
    uint8 method = 0;
    uint8 argCount = 0;
    if (!coder.readNumber(objectId) || !coder.readNumber(method) || !coder.readNumber(argCount)) return false;
    // Checked before anything is stored: args has three slots, so a count of 4 would index past
    // its end.
    if (argCount > RemoteCall::kMaxArguments) return false;
    call.objectId = objectId;
    call.method = method;
    call.argCount = argCount;
    if (argCount != 0) registerTypes();
    for (uint8 slot = 0; slot < argCount; ++slot)
        if (!DataIO::readValue(coder, call.args[slot], DataIO::AtEnd::kMalformed)) return false;
    return true;
}

bool RemoteCallIO::writeCall(const RemoteCall& call, Core::BinaryCoder& coder)
{
    if (call.argCount > RemoteCall::kMaxArguments) return false;
    if (!coder.writeNumber(call.objectId) || !coder.writeNumber(call.method) ||
        !coder.writeNumber(call.argCount))
        return false;
    if (call.argCount != 0) registerTypes();
    for (uint8 slot = 0; slot < call.argCount; ++slot)
        if (!DataIO::writeValue(call.args[slot], coder)) return false;
    return true;
}

bool RemoteCallIO::readResponse(RemoteResponse& response, Core::BinaryCoder& coder)
{
    uint8 noValue = 0;
    if (!Core::BinaryCoder::readString(coder, response.text) || !coder.readNumber(noValue)) return false;
    if (noValue == kNoValue)
    {
        response.value = Core::AnyObject();
        return true;
    }
    // A flag other than 0 or 1 makes the body malformed.
    if (noValue != kValueFollows) return false;
    registerTypes();
    return DataIO::readValue(coder, response.value, DataIO::AtEnd::kMalformed);
}

bool RemoteCallIO::writeResponse(const RemoteResponse& response, Core::BinaryCoder& coder)
{
    // An empty value is written as the flag 1 alone, which readResponse turns back into an empty
    // value.
    const bool hasValue = holdsValue(response.value);
    if (!Core::BinaryCoder::writeString(coder, response.text) ||
        !coder.writeNumber(hasValue ? kValueFollows : kNoValue))
        return false;
    if (!hasValue) return true;
    registerTypes();
    return DataIO::writeValue(response.value, coder);
}

} // namespace Quelmarsh::DTOIPC
