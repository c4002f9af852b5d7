#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

// Decides which files a scan or a folder read takes, by their paths.
class IPathFilter : public FUnknown
{
public:
    // {03204585-155E4374-A42083E2-3BA514ED}
    static constexpr FUID iid{0x03204585, 0x155E4374, 0xA42083E2, 0x3BA514ED};

    virtual bool accept(IPath* path) = 0;

protected:
    ~IPathFilter() = default;
};

} // namespace Quelmarsh::QmMedia
