#pragma once

#include "base/iptr.h"
#include "media/model/imediumfactory.h"

namespace Quelmarsh
{
class IPath2;
}

namespace Quelmarsh::QmMedia::MediaService
{

// What the scanner reads of the host's media registry (the IMediumFactory the host
// sets on the facade) beyond making media: how busy it is, and whether another
// attempt at a path could succeed. A registry without this face is never busy and
// gets one attempt per path.
class IMediaRegistry : public FUnknown
{
public:
    static constexpr FUID iid{0xECCBFDCD, 0x76A64727, 0x81A6A508, 0x823121B9};

    // Above 0: work is pending and scans wait; -1: it makes no media now; 0: ready.
    virtual int32 getBusyValue() = 0;
    // A new medium with one reference, or null; clears retry when trying the path
    // again would not help (not a type it knows).
    virtual IMedium* createMediumForScan(IPath2* path, bool& retry) = 0;

protected:
    ~IMediaRegistry() = default;
};

inline int32 registryBusyValue(IMediumFactory* registry)
{
    IPtr<IMediaRegistry> face = owned(queryInterfaceOf<IMediaRegistry>(registry));
    return face ? face->getBusyValue() : 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
