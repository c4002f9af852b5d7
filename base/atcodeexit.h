#pragma once

namespace Quelmarsh
{

// Runs the function when the code that registered it goes: as the process exits, or
// when the module this code is linked into is unloaded, whichever comes first. A
// plain std::atexit does the same under glibc, but not under every tool that
// intercepts it (the thread sanitizer runs such a handler at exit, into code that may
// be gone): the handler here is bound to its module explicitly.
void runAtCodeExit(void (*function)());

} // namespace Quelmarsh
