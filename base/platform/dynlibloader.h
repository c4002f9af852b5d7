#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Platform
{

// Loads a code file with immediate binding and local symbols, so that a module's
// singletons never interpose with the host's. Null when it cannot be loaded.
void* openCodeFile(const std::string& path);
// The loader's description of the last failure on this thread (empty when none).
std::string lastCodeError();
// Gives up one load of the file; the code goes when nobody else holds it.
void closeCodeFile(void* handle);
void* findCodeSymbol(void* handle, const char8* name);
// The absolute path of the file whose code holds the address: the executable or a
// loaded module. False when the loader knows no file for it.
bool pathOfCodeAt(const void* address, std::string& path);
bool isDirectory(const std::string& path);

} // namespace Quelmarsh::Platform
