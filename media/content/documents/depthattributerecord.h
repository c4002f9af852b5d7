#pragma once

#include "base/funknownimpl.h"
#include "media/model/iattributerecord.h"

namespace Quelmarsh::QmMedia
{

// The record that stands for the depth column of a media list: id "depth", type depth,
// no flags, display name "dummy", precision 2, no converter. One per process, made on
// first use and released at exit.
class DepthAttributeRecord : public FUnknownImpl::ImplementsImpl<IAttributeRecord>
{
public:
    // The process's record; no reference added for the caller.
    static DepthAttributeRecord* instance();

    const char8* getName() override { return "depth"; }
    int32 getType() override { return kAttributeDepth; }
    bool hasFlags(uint32) override { return false; }
    const char16* getDisplayName() override { return u"dummy"; }
    int32 getPrecision() override { return 2; }
    IAttributeValueConverter* getValueConverter() override { return nullptr; }

private:
    DepthAttributeRecord() = default;
};

} // namespace Quelmarsh::QmMedia
