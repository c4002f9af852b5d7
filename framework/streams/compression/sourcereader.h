#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class FStream;
class IBStream;

// Reads a stream so that its end and its failure stay apart: a framework stream
// through readRaw (negative: failure), any other through read, where kResultFalse
// with nothing read is the end and every other result but success a failure.
// The stream is borrowed.
class SourceReader
{
public:
    explicit SourceReader(IBStream* source = nullptr) { reset(source); }

    void reset(IBStream* source);
    // The bytes read, 0 at the end, negative on failure (also without a stream).
    int64 read(void* buffer, int32 count);

private:
    IBStream* source = nullptr;
    FStream* framework = nullptr;
};

} // namespace Quelmarsh
