#pragma once

#include "rex/irex2object.h"
#include "rex/rex2loop.h"
#include "rex/ski.h"

#include <memory>

namespace Quelmarsh::Rex
{

// An IREX2Object over the one loop it owns; the loop closes with the object.
class REX2ObjectImpl final
    : public SKI::ImplementsImpl<SKI::Detail::QueryInterfaceEnd<SKI::Detail::RefCounted>,
                                 SKI::Directly<IREX2Object>, SKI::Indirectly<>>
{
public:
    // The loop must be open.
    explicit REX2ObjectImpl(std::unique_ptr<REX2Loop> loop);

    int64 render(int64 frameCount, float* output) override;
    void rewind() override;
    tresult getInfo(REX2LoopInfo* info) override;
    tresult getSliceInfos(int64* sliceInfos, int32 count) override;
    int64 getPosition() override;
    int32 startPreview() override;
    int32 stopPreview() override;
    int32 renderPreviewBatch(int32 frameCount, float* buffers[2]) override;
    int64 getLoopLength() override;
    tresult setSliceGap(float seconds) override;
    tresult getSliceGap(float* seconds) override;

private:
    std::unique_ptr<REX2Loop> loop;
};

} // namespace Quelmarsh::Rex
