#pragma once

#include "base/ftypes.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

// What a plug-in module keeps between its bundleEntry and bundleExit calls: how many
// entries are open, the bundle reference of each (retained until the last exit) and
// the module's own bundle, the first one ever entered, with its path.
//
// The start hook runs when the first entry opens and its answer is that entry's; a
// failed start still counts the entry, so the matching exit still runs the stop hook.
// The stop hook runs when the last entry closes, before the references go. An exit
// without an open entry answers false and leaves the count at 0, so a later entry
// still starts the module.
//
// Not locked: hosts call the entry points from one thread at a time.
class ModuleEntryState
{
public:
    using StartHook = bool (*)();
    using StopHook = void (*)();

    explicit ModuleEntryState(StartHook start = nullptr, StopHook stop = nullptr);
    ModuleEntryState(const ModuleEntryState&) = delete;
    ModuleEntryState& operator=(const ModuleEntryState&) = delete;

    // bundleEntry: a null bundle answers true and changes nothing.
    bool enter(void* bundle);
    // bundleExit.
    bool exit();

    int32 entryCount() const { return count; }
    size_t retainedBundles() const { return bundles.size(); }
    void* ownBundle() const { return own; }
    const std::string& ownBundlePath() const { return ownPath; }

private:
    // Longest path kept of the own bundle, with its terminating zero.
    static constexpr size_t kMaxPathBytes = 2048;

    StartHook startHook;
    StopHook stopHook;
    int32 count = 0;
    std::vector<void*> bundles;
    void* own = nullptr;
    std::string ownPath;
};

} // namespace Quelmarsh
