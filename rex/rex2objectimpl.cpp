/*
 * Passes the calls of IREX2Object on to the loop the object owns, adding null checks on two output
 * pointers and a kResultOk where the loop's own call returns nothing.
 */
#include "rex/rex2objectimpl.h"

#include <cstring>

namespace Quelmarsh::Rex
{

// getInfo copies the library's record byte for byte into the interface's type, so the two must
// agree in size; their fields must also keep the same order, which this check does not see.
static_assert(sizeof(REX2LoopInfo) == sizeof(RexLoopInfo));

REX2ObjectImpl::REX2ObjectImpl(std::unique_ptr<REX2Loop> loop) : loop(std::move(loop)) {}

int64 REX2ObjectImpl::render(int64 frameCount, float* output)
{
    return loop->render(frameCount, output);
}

void REX2ObjectImpl::rewind()
{
    loop->rewind();
}

tresult REX2ObjectImpl::getInfo(REX2LoopInfo* info)
{
    if (!info) return kInvalidArgument;
    std::memcpy(info, &loop->info(), sizeof *info);
    return kResultOk;
}

tresult REX2ObjectImpl::getSliceInfos(int64* sliceInfos, int32 count)
{
    return loop->getSliceInfos(sliceInfos, count);
}

int64 REX2ObjectImpl::getPosition()
{
    return loop->position();
}

int32 REX2ObjectImpl::startPreview()
{
    return loop->startPreview();
}

int32 REX2ObjectImpl::stopPreview()
{
    return loop->stopPreview();
}

int32 REX2ObjectImpl::renderPreviewBatch(int32 frameCount, float* buffers[2])
{
    return loop->renderPreviewBatch(frameCount, buffers);
}

int64 REX2ObjectImpl::getLoopLength()
{
    return loop->loopLength();
}

tresult REX2ObjectImpl::setSliceGap(float seconds)
{
    loop->setSliceGap(seconds);
    return kResultOk;
}

tresult REX2ObjectImpl::getSliceGap(float* seconds)
{
    if (!seconds) return kInvalidArgument;
    *seconds = loop->sliceGap();
    return kResultOk;
}

} // namespace Quelmarsh::Rex
