/*
 * Tells which processor a code file is built for from the first 20 bytes of its ELF header.
 * readCodeArchitectures checks the magic bytes, decodes the machine field in the file's own byte
 * order and maps it to a flag through flagOfMachine.
 */
#include "framework/services/platform/codearchitectures.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace Quelmarsh::Platform
{
namespace
{

int32 flagOfMachine(uint16 machine)
{
    switch (machine)
    {
    case EM_386:
        return kArchitectureX86;
    case EM_X86_64:
        return kArchitectureX86_64;
    case EM_PPC:
        return kArchitecturePowerPC;
    case EM_PPC64:
        return kArchitecturePowerPC64;
    case EM_AARCH64:
        return kArchitectureArm64;
    default:
        return 0;
    }
}

} // namespace

bool readCodeArchitectures(const std::string& codeFile, int32& flags)
{
    // e_ident, e_type and e_machine sit at the same places in 32- and 64-bit headers.
    unsigned char header[EI_NIDENT + 4];
    const int file = open(codeFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const ssize_t got = pread(file, header, sizeof header, 0);
    close(file);
    // A file shorter than the header part counts as no ELF file. Every false return leaves flags
    // unchanged.
    if (got != static_cast<ssize_t>(sizeof header)) return false;
    if (header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2 ||
        header[EI_MAG3] != ELFMAG3)
        return false;
    // e_machine follows the 16 identification bytes and the 2 bytes of e_type, so it starts at
    // offset 18.
    const unsigned char* machineBytes = header + EI_NIDENT + 2;
    uint16 machine = 0;
    // In a little-endian file the bytes 0x3E 0x00 give 0x3E, which is EM_X86_64.
    if (header[EI_DATA] == ELFDATA2LSB)
        machine = static_cast<uint16>(machineBytes[0] | (machineBytes[1] << 8));
    else if (header[EI_DATA] == ELFDATA2MSB)
        machine = static_cast<uint16>((machineBytes[0] << 8) | machineBytes[1]);
    else
        return false;
    flags = flagOfMachine(machine);
    return true;
}

} // namespace Quelmarsh::Platform
