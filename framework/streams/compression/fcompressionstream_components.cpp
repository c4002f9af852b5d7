// How compression streams find their engines among the components.
#include "framework/streams/compression/fcompressionstream.h"

namespace Quelmarsh
{

// The component registry is not part of the process yet: no engine can be found.
FCompressionEngine* FCompressionStream::defaultEngine()
{
    return nullptr;
}

FCompressionStream::FCompressionStream(IBStream* inner, const FUID&) : inner(inner) {}

} // namespace Quelmarsh
