#include "ipc/dataobjects/registrydataobjects.h"

namespace Quelmarsh::DTOIPC
{

// The service registry's data objects come with the reflection core; until then there
// is nothing to register here.
void registerRegistryDataObjects() {}

} // namespace Quelmarsh::DTOIPC
