/*
 * Keeps one process-wide panic handler in an atomic pointer that is never null, so panic can call
 * it without a check even while another thread replaces it.
 */
#include "base/fpanic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Quelmarsh::Base::Thread
{

namespace
{

void defaultPanic(int32 code)
{
    std::fprintf(stderr, "Base Panic %d\n", code);
    std::abort();
}

std::atomic<PanicHandler> currentHandler{&defaultPanic};

} // namespace

PanicHandler setPanicHandler(PanicHandler handler)
{
    PanicHandler installed = handler ? handler : &defaultPanic;
    currentHandler.store(installed);
    return installed;
}

void panic(int32 code)
{
    currentHandler.load()(code);
}

} // namespace Quelmarsh::Base::Thread
