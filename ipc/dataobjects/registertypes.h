#pragma once

namespace Quelmarsh::DTOIPC
{

// Registers the data-object types of the messaging layer with the type registry and
// installs their coders, once per process; later calls return at once, concurrent first
// calls wait for the one that registers. A registration that throws leaves the types
// unregistered-as-a-whole, and the next call tries again.
void registerTypes();

// The same, in the form that adaptors call from their constructors.
void ensureTypes(void* unused);

} // namespace Quelmarsh::DTOIPC
