#pragma once

#include "base/fstring.h"

#include <mutex>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// The content-update flags and the two lists of patch libraries (content roots whose
// patch files wait to be applied): registered ones, and those triggered for the next
// run of the patchers. Receive threads change them through the content operations and
// the writer's thread through its patcher-done items, so one lock guards all three.
// Paths are native path texts, each in a list once.
class PatchLibraries
{
public:
    void addFlags(int32 flags);
    int32 getFlags() const;
    // The flags, cleared in the same step.
    int32 takeFlags();

    // False when the path is registered already.
    bool registerLibrary(const String& path);
    // False when the path is triggered already.
    bool trigger(const String& path);
    // Every registered library not yet triggered becomes triggered; answers those.
    std::vector<String> triggerAllRegistered();
    // Takes the path off the triggered list; false when it was not on it.
    bool finish(const String& path);
    std::vector<String> getTriggered() const;

private:
    static bool contains(const std::vector<String>& list, const String& path);

    mutable std::mutex lock;
    int32 flags = 0;
    std::vector<String> registered;
    std::vector<String> triggered;
};

} // namespace Quelmarsh::QmMedia::MediaService
