/*
 * Writes a tiny sound file field by field, from the header down to its zero samples.
 */
#pragma once

#include "base/ftypes.h"

#include <fstream>
#include <string>

namespace Quelmarsh::Zentrome::Testing
{

// A short mono 16-bit WAV file of 64 silent samples.
inline void writeShortWav(const std::string& file)
{
    const uint32 samples = 64;
    const uint32 dataBytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32 v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16 v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // Counts the bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header and 128 of samples, 164 in all.
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
}

} // namespace Quelmarsh::Zentrome::Testing
