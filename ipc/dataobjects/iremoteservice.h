#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "ipc/dataobjects/result.h"

namespace Quelmarsh::DTOIPC
{

// One service object bound to a client under its id.
class IRemoteService
{
public:
    virtual uint64 id() const = 0;
    // A value of the service's registered interface type; its function table gives the
    // method positions of remote calls.
    virtual const Core::AnyObject& interfaceValue() const = 0;
    // Runs one remote call and fills the answer.
    virtual Handler& replier() = 0;
    virtual ~IRemoteService() = default;
};

} // namespace Quelmarsh::DTOIPC
