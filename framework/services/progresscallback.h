#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// The one process-wide function that progress values call after every change, on
// the thread that set the value. Null until someone sets it.
using ProgressCallback = int32 (*)();

void setProgressCallback(ProgressCallback callback);
ProgressCallback getProgressCallback();
// The callback's answer, 0 without a callback.
int32 callProgressCallback();

} // namespace Quelmarsh
