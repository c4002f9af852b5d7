#pragma once

#include "base/funknownimpl.h"
#include "media/model/imedium.h"

namespace Quelmarsh::QmMedia
{

// The counted base of the media: holds the attribute set with one reference, released
// with the medium.
class MediumImp : public FUnknownImpl::ImplementsImpl<IMedium>
{
public:
    IAttributes* getAttributes() override { return attributes; }
    bool reservedQuery1() override { return true; }
    int32 reservedQuery2() override { return 0; }
    bool reservedQuery3() override { return true; }

protected:
    MediumImp() = default;
    ~MediumImp() override;

    // Stores the path object under "FilePath" with the flags. The set gets a reference
    // of its own whether it keeps objects as copies or shares them.
    static void storeFilePath(IAttributes& set, IPath2* path, uint32 flags);

    IAttributes* attributes = nullptr;
};

} // namespace Quelmarsh::QmMedia
