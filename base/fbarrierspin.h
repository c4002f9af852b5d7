#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// One pause batch: ten processor pause instructions.
void spinPause();
// Pause batches per second of this processor. Measured on first use, which spins for
// about one second, and kept for the process.
double calibrateSpinLoop();
// Pause batches that take the given time, to the nearest batch.
int64 spinLoopsFor(uint64 microseconds);
// Spins for about the given time.
void spinFor(uint64 microseconds);

} // namespace Quelmarsh
