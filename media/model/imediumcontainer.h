#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath2;
}

namespace Quelmarsh::QmMedia
{

class IMedium;

// A medium that holds inner media (a container file), offered beside IMedium by the
// media a registry or factory makes. Walked once from the start.
class IMediumContainer : public FUnknown
{
public:
    static constexpr FUID iid{0xEDD9D380, 0x84A2483C, 0xA5BE66BF, 0x4D08FC9F};

    // The next inner medium with one reference for the caller, and its path (one
    // reference, the caller's); null at the end, path then untouched.
    virtual IMedium* nextMedium(IPath2** path) = 0;

protected:
    ~IMediumContainer() = default;
};

} // namespace Quelmarsh::QmMedia
