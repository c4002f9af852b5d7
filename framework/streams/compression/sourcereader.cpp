/*
 * Looks up once, in reset, whether the stream is a framework stream, so that each read can choose
 * between readRaw and the interface's read without another cast.
 */
#include "framework/streams/compression/sourcereader.h"

#include "framework/streams/fstream.h"

namespace Quelmarsh
{

void SourceReader::reset(IBStream* stream)
{
    source = stream;
    framework = castToObject<FStream>(stream);
}

int64 SourceReader::read(void* buffer, int32 count)
{
    if (framework) return framework->readRaw(buffer, count);
    if (!source) return -1;
    int32 done = 0;
    const tresult result = source->read(buffer, count, &done);
    if (result == kResultOk) return done;
    return result == kResultFalse && done == 0 ? 0 : -1;
}

} // namespace Quelmarsh
