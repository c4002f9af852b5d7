#pragma once

#include "core/string.h"
#include "system/info/bundle.h"

namespace Quelmarsh::System
{

// The path of the code image (executable or module) that holds this code; false
// when the loader knows none.
bool getModulePath(Core::String& path);

// The bundle that holds the running module, made on first use; null without one.
const Bundle* getOwnBundle();
// Gives up the own bundle before process exit (making it first when it was never
// made); later calls of getOwnBundle answer null.
void releaseOwnBundle();

// Whether the own bundle is the one of the executable, not of a module loaded
// into another program.
bool isOwnBundleMain();

} // namespace Quelmarsh::System
