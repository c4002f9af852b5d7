#pragma once

#include "media/model/itlist.h"

namespace Quelmarsh
{
class IPath2;
}

namespace Quelmarsh::QmMedia
{

// Scan states of a folder; kPartiallyExcludedFlag marks a folder some of whose
// descendants are excluded.
enum ScanState : int32
{
    kError = -1, // no entry covers the path
    kNotScanned = 0,
    kScanning = 1,
    kCompletelyScanned = 2,
    kPartiallyScanned = 3,
    kExcluded = 4,
};
constexpr int32 kPartiallyExcludedFlag = 0x100;

// The scan state of one folder as the service hands it out.
class IPathState : public FUnknown
{
public:
    static constexpr FUID iid{0xECE7F886, 0xA1CA4DEB, 0xBA1D2064, 0x0650C3B3};

    // The state without kPartiallyExcludedFlag.
    virtual int32 getState() = 0;
    // No reference added; may be null.
    virtual IPath2* getPath() = 0;

protected:
    ~IPathState() = default;
};

template <>
struct ListInterfaceId<IPathState>
{
    static constexpr FUID value{0x6973F886, 0xB2BD49B2, 0xBE1938EE, 0xA2B6FFAF};
};

namespace MediaService
{

// The whole state word of a path state, flag included.
class IPathStateRaw : public FUnknown
{
public:
    static constexpr FUID iid{0x56077E13, 0x86DB4379, 0xA54D26B5, 0x152466E4};

    virtual int32 getRawState() = 0;

protected:
    ~IPathStateRaw() = default;
};

} // namespace MediaService

} // namespace Quelmarsh::QmMedia
