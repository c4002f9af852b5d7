#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "registry/records/values.h"
#include "system/threading/future.h"

namespace Quelmarsh::ServiceRegistry
{

// Counted pointers to futures as reflected values: a holder starts empty, holds one
// reference on the future it is given, lets it go when reset, replaced or destroyed,
// copies by taking another reference, and equals another holding the same future.
using IdFuture = IPtr<Threading::IFuture<uint64>>;
using ServiceInfoFuture = IPtr<Threading::IFuture<ServiceInfo>>;

// Registers "Threading::Future<Id>" and "Threading::Future<ServiceInfo>" with value
// creators, once per process; a type already known to the table is left as it is.
void registerFutureTypes();

} // namespace Quelmarsh::ServiceRegistry
