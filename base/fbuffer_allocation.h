#pragma once

#include <cstddef>

namespace Quelmarsh::BufferAllocation
{

// The C-heap reallocation behind every buffer block (realloc by default). Tests
// replace it to see how buffers behave when memory runs out.
using Reallocate = void* (*)(void* block, std::size_t size);

// Installs a function (null restores realloc) and answers the one it replaces.
Reallocate setReallocate(Reallocate function);

} // namespace Quelmarsh::BufferAllocation
