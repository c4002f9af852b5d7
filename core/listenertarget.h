#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Core::Events
{

// Calls one listener during a notification; false stops the notification.
using Visitor = bool (*)(void* context, void* listener);

// Result codes of notify.
enum NotifyResult : int32
{
    kNotifyDone = 1,    // every live listener was visited, or there was none
    kNotifyRefused = 2, // nested notification on a list that does not allow nesting
    kNotifyStopped = 3, // a visitor answered false
};

// An event source whose listeners can be visited without knowing their type.
class IAnyTarget
{
public:
    // context passes unchanged to the visitor.
    virtual int32 notify(void* context, Visitor visitor) = 0;
    virtual bool isEmpty() const = 0;

protected:
    ~IAnyTarget() = default;
};

// An event source with listeners of interface Listener.
template <class Listener>
class ITarget : public virtual IAnyTarget
{
protected:
    ~ITarget() = default;
};

} // namespace Quelmarsh::Core::Events
