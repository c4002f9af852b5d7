#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Zentrome
{

// The log name of a media-library observer notice, kinds 1 to 16; empty for others.
const char* observerKindName(int64 kind);

// What a message's flags stand for in the server log: "notifyVarnholdObserver - " and the
// kind's name for an observer notice (bit 0x20), else "factorySetupDone" (0x40), else
// "notifyChangedScanState" (0x80 or 0x100), else "UNKNOWN!!!".
std::string messageFlagsText(int64 flags);

} // namespace Quelmarsh::Zentrome
