#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Platform
{

// Architecture flags of module code: 1 32-bit x86, 2 x86-64, 4 32-bit PowerPC,
// 8 64-bit PowerPC, 0x10 arm64.
enum CodeArchitecture : int32
{
    kArchitectureX86 = 0x01,
    kArchitectureX86_64 = 0x02,
    kArchitecturePowerPC = 0x04,
    kArchitecturePowerPC64 = 0x08,
    kArchitectureArm64 = 0x10,
};

// The flag of the machine this program runs on.
constexpr int32 hostArchitecture()
{
#if defined(__x86_64__)
    return kArchitectureX86_64;
#elif defined(__aarch64__)
    return kArchitectureArm64;
#elif defined(__i386__)
    return kArchitectureX86;
#elif defined(__powerpc64__)
    return kArchitecturePowerPC64;
#elif defined(__powerpc__)
    return kArchitecturePowerPC;
#else
    return 0;
#endif
}

// Reads the machine field of an ELF code file's header, without loading the code.
// An ELF file holds code of one machine, so the flags carry at most one bit; 0 for a
// machine outside the list. False when the file cannot be read or is no ELF file.
bool readCodeArchitectures(const std::string& codeFile, int32& flags);

} // namespace Quelmarsh::Platform
