#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh
{
class IBStream;
class FStreamer;
} // namespace Quelmarsh

namespace Quelmarsh::MediaIO
{

// The small forms that every media-list encoding shares. Numbers are little-endian
// through a streamer made with byte order 0; a text is a signed 32-bit byte count and
// that many UTF-8 bytes, without terminator.

// Writes the bytes up to the first NUL (a null text is empty).
bool writeText(FStreamer& streamer, const char8* text);
// Fails on a short count, a negative count or fewer bytes than counted. The bytes
// are taken in bounded steps as they arrive, so a count from a peer never sizes
// memory that its bytes do not fill.
bool readText(FStreamer& streamer, std::string& text);

// A count that goes straight through the stream: 4 raw bytes in host order.
bool writeRawCount(IBStream& stream, int32 count);
// False unless all 4 bytes arrive.
bool readRawCount(IBStream& stream, int32& count);

// Reads exactly count bytes into the string in bounded steps; false when fewer arrive.
bool readBytes(FStreamer& streamer, std::string& bytes, int32 count);

} // namespace Quelmarsh::MediaIO
