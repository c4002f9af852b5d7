#pragma once

#include "base/ftypes.h"

#include <cstddef>

namespace Quelmarsh
{

// Memory whose address has the bits of alignment - 1 clear. The alignment must be at
// least 2 and even; otherwise throws the text "alignedMalloc called with wrong
// alignment parameter". Throws "Not enough memory!" when the heap has none.
void* alignedMalloc(size_t size, uint32 alignment);
// Frees what alignedMalloc answered; null frees nothing. Answers true.
bool alignedFree(void* memory);

} // namespace Quelmarsh
