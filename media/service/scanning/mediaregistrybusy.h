#pragma once

#include "media/model/imediumfactory.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The media registry's busy value: how much work the host's registry has pending
// (above 0: busy; -1: it makes no media now), answered by its reserved operation. A
// registry that keeps the default answers 0.
inline int32 registryBusyValue(IMediumFactory* registry)
{
    return registry ? static_cast<int32>(registry->reservedOperation()) : 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
