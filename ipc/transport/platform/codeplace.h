#pragma once

namespace Quelmarsh::NanoMsg::Platform
{

// True when the address lies in the code of the process's main program, false when it
// lies in a library or module loaded into it.
bool inMainProgram(const void* address);

} // namespace Quelmarsh::NanoMsg::Platform
