#pragma once

#include <string>

namespace Quelmarsh::Platform
{

// A host's bundle reference is the loader's handle of the module's code file.

// One more hold on the code behind the handle: the same handle, or null when the
// loader knows no file for it.
void* retainBundle(void* bundle);
// Gives up one hold taken by retainBundle.
void releaseBundle(void* bundle);
// The bundle folder (NAME.bundle for the code file NAME.bundle/Contents/Linux/NAME.so)
// or, for a code file outside a bundle, the file itself; empty when unknown.
std::string bundlePathOf(void* bundle);

} // namespace Quelmarsh::Platform
