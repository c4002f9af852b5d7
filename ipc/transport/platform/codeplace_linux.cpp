/*
 * Finds out which loaded object holds an address by walking the program headers that
 * dl_iterate_phdr reports. The walk ends at the first object that contains it; an address in none
 * of them answers false.
 */
#include "ipc/transport/platform/codeplace.h"

#include <cstdint>
#include <link.h>

namespace Quelmarsh::NanoMsg::Platform
{

namespace
{

struct Search
{
    std::uintptr_t address;
    bool first = true; // the main program is always reported first
    bool inMain = false;
};

bool contains(const dl_phdr_info& object, std::uintptr_t address)
{
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        // With dlpi_addr 0x1000, p_vaddr 0x200 and p_memsz 0x100 the segment covers 0x1200 to
        // 0x12ff; 0x1300 is outside.
        const std::uintptr_t start = object.dlpi_addr + segment.p_vaddr;
        if (address >= start && address < start + segment.p_memsz) return true;
    }
    return false;
}

} // namespace

bool inMainProgram(const void* address)
{
    Search search{reinterpret_cast<std::uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            auto& found = *static_cast<Search*>(data);
            // Read before it is cleared, so that only the first object reported counts as main.
            const bool isMain = found.first;
            found.first = false;
            if (!contains(*object, found.address)) return 0;
            found.inMain = isMain;
            return 1;
        },
        &search);
    return search.inMain;
}

} // namespace Quelmarsh::NanoMsg::Platform
