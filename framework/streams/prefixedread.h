#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class Buffer;
class FStream;

// Reads the bytes that a length prefix from the stream announced, into exactly
// `length` bytes of out, never trusting the prefix with memory: a stream that knows
// its size (ISizeableStream) refuses a length above the bytes left before reading
// anything; any other stream is read in bounded steps, so memory grows only with
// bytes that really arrived. False, with out unspecified, when the bytes run short.
bool readPrefixedBytes(FStream& stream, uint32 length, Buffer& out);

// The step of the bounded reads.
constexpr uint32 kPrefixedReadStep = 64 * 1024;

} // namespace Quelmarsh
