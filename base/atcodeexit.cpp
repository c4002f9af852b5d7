#include "base/atcodeexit.h"

// The C++ runtime's exit registration and the handle of the module (program or shared
// object) that this file is linked into.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace Quelmarsh
{
namespace
{

void callPlainFunction(void* function)
{
    reinterpret_cast<void (*)()>(function)();
}

} // namespace

void runAtCodeExit(void (*function)())
{
    __cxa_atexit(&callPlainFunction, reinterpret_cast<void*>(function), &__dso_handle);
}

} // namespace Quelmarsh
