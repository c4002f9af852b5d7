#pragma once

namespace Quelmarsh
{

class CmDelegatingUnknown;

// What the maker of wrapped instances (a plug-in module) is told when one of them
// ends, so that it can count its live instances.
class CmInstanceOwner
{
public:
    // Called once, on the thread that released the wrapper's last reference, after the
    // wrapped object has been released.
    virtual void instanceEnded(CmDelegatingUnknown* wrapper) = 0;

protected:
    ~CmInstanceOwner() = default;
};

} // namespace Quelmarsh
