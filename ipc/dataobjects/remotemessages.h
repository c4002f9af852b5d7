#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/string.h"

#include <array>
#include <vector>

namespace Quelmarsh::DTOIPC
{

// Asks the service object `objectId` to run the method at position `method` of its
// interface's function table with the first `argCount` arguments.
struct RemoteCall
{
    static constexpr uint8 kNoMethod = 255;
    static constexpr uint8 kMaxArguments = 3;

    uint64 objectId = 0;
    uint8 method = kNoMethod;
    uint8 argCount = 0;
    std::array<Core::AnyObject, kMaxArguments> args;
};

// The answer to a remote call: an error or change text, and the method's result.
struct RemoteResponse
{
    Core::String text;
    Core::AnyObject value; // empty when the method returns nothing or failed
};

// The members shared by a bulk and a chain.
struct ItemMessage
{
    ItemMessage() { items.reserve(kInitialRoom); }

    Core::String name;
    uint64 objectId = 0;    // the sending remote object; 0 in a server's answer
    uint8 continuation = 0; // 1 when opened while its remote object handled a bulk answer
    std::vector<Core::AnyObject> items;

private:
    static constexpr std::size_t kInitialRoom = 4;
};

// Independent requests, or their answers at the same positions.
struct Bulk : ItemMessage
{
};

// Requests carried out one after another into one shared answer.
struct Chain : ItemMessage
{
};

// The answer to a chain: what its last carried-out item left.
struct ChainResponse
{
    Core::AnyObject value;
};

} // namespace Quelmarsh::DTOIPC
