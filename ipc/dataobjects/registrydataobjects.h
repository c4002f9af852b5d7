#pragma once

namespace Quelmarsh::DTOIPC
{

// Registers the service registry's data objects; part of registerTypes, after the
// message coders and before the remote-service interface.
void registerRegistryDataObjects();

} // namespace Quelmarsh::DTOIPC
