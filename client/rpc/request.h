#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "client/rpc/call.h"
#include "core/string.h"
#include "system/threading/future.h"

#include <memory>

namespace Quelmarsh::RPC
{

// One request slot's current request. Idle while it holds no promise; sent once a
// call and the caller's promise are stored; answered when the answer's result and
// publish text are in. Its id is the slot index and never changes.
struct Request
{
    explicit Request(uint32 id) : id(id) {}

    bool isIdle() const { return !promise; }

    const uint32 id;
    int32 kind = 0;
    std::unique_ptr<Call> call;
    IPtr<Threading::IAnyFuturePromise> promise;
    Core::String publishText;
};

// Finds the request of a slot.
class IRequestFinder
{
public:
    virtual ~IRequestFinder() = default;
    // Null for an index past the slots.
    virtual Request* findRequest(uint32 index) = 0;
};

} // namespace Quelmarsh::RPC
