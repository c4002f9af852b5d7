/*
 * Ties a module's start and stop hooks to its first and last open entry, and holds a loader
 * reference per entered bundle until the stop hook has run.
 */
#include "client/factory/moduleentry.h"

#include "client/factory/platform/bundlereference.h"

namespace Quelmarsh
{

ModuleEntryState::ModuleEntryState(StartHook start, StopHook stop) : startHook(start), stopHook(stop) {}

bool ModuleEntryState::enter(void* bundle)
{
    if (!bundle) return true;
    ++count;
    if (void* retained = Platform::retainBundle(bundle)) bundles.push_back(retained);
    if (!own)
    {
        own = bundle;
        ownPath = Platform::bundlePathOf(bundle);
        // The limit counts the terminating zero: a 2047-byte path is kept, while one of 2048 bytes
        // is dropped whole instead of cut.
        if (ownPath.size() >= kMaxPathBytes) ownPath.clear();
    }
    if (count == 1 && startHook) return startHook();
    return true;
}

bool ModuleEntryState::exit()
{
    if (count <= 0) return false;
    if (--count > 0) return true;
    if (stopHook) stopHook();
    for (void* bundle : bundles)
        Platform::releaseBundle(bundle);
    bundles.clear();
    return true;
}

} // namespace Quelmarsh
