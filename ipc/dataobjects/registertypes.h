#pragma once

namespace Quelmarsh::DTOIPC
{

// Registers the data-object types of the messaging layer with the type registry and
// installs their coders, once per process; later calls return at once, concurrent first
// calls wait for the one that registers. A registration that throws is not counted: the
// next call runs it again and skips the types that were already registered.
void registerTypes();

// The same, in the form that adaptors call from their constructors.
void ensureTypes(void* unused);

} // namespace Quelmarsh::DTOIPC
