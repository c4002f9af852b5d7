#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{
struct ScanRequest;
}

namespace Quelmarsh::Zentrome
{

// Sets the request's scan switches from a query's scan flags, each from its own bit.
// The lookup switch is on unless the query rescans or scans temporarily; the query's
// lookupOnly and cancel bits are not handed on.
void setScanSwitches(QmMedia::ScanRequest& request, int64 flags);

} // namespace Quelmarsh::Zentrome
