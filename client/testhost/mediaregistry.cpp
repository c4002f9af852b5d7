/*
 * Makes target media for paths and collects what they commit. A target passes its path and
 * attribute ids back to the registry, which records them and answers from the scripted list. Each
 * target holds a reference to the registry, so the registry outlives the media it made.
 */
#include "client/testhost/mediaregistry.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/iattributes.h"
#include "media/model/stdmedium.h"

#include <algorithm>

namespace Quelmarsh::TestHost
{

namespace
{

// The medium the registry makes for a file: an empty set of its own, and a commit that
// reports to the registry.
class TargetMedium final : public QmMedia::StdMedium
{
public:
    TargetMedium(MediaRegistry* registry, std::string path) : registry(registry), path(std::move(path))
    {
        // reservedQuery1 reads the set without a null check, so it has to exist from the start.
        createAttributes();
    }

    // This is the target's commit: the ids go out in index order, null names are skipped, and the
    // registry's answer is returned.
    bool reservedQuery1() override
    {
        std::vector<std::string> ids;
        for (int32 i = 0, count = attributes->count(); i < count; ++i)
            if (const char8* id = attributes->nameAt(i)) ids.emplace_back(id);
        return registry->commit(path, std::move(ids));
    }

private:
    IPtr<MediaRegistry> registry;
    std::string path;
};

} // namespace

QmMedia::IMedium* MediaRegistry::createMedium(IPath2* path, void* context)
{
    {
        std::lock_guard guard(mutex);
        ++attempts;
        // With failCreations(2), attempts 1 and 2 answer null and attempt 3 makes a medium.
        if (attempts <= creationsToFail)
        {
            if (clearsRetryFlag && context) *static_cast<bool*>(context) = false;
            return nullptr;
        }
    }
    FNPath* native = nullptr;
    FNPath::fromInterface(native, path);
    if (!native) return nullptr;
    auto* medium = new TargetMedium(this, native->nativeText());
    native->release();
    return medium;
}

bool MediaRegistry::commit(const std::string& path, std::vector<std::string> attributeIds)
{
    // Runs before the lock is taken, so a hook that blocks here does not block writes() or
    // creationAttempts() on another thread.
    if (beforeCommit) beforeCommit(path);
    std::lock_guard guard(mutex);
    written.push_back({path, std::move(attributeIds)});
    const size_t call = commits++;
    // With the answers {false, true}, call 0 fails and call 1 and later ones succeed. The list
    // must hold at least one answer.
    return commitAnswers[std::min(call, commitAnswers.size() - 1)];
}

std::vector<MediaRegistry::Write> MediaRegistry::writes()
{
    std::lock_guard guard(mutex);
    return written;
}

int32 MediaRegistry::creationAttempts()
{
    std::lock_guard guard(mutex);
    return attempts;
}

} // namespace Quelmarsh::TestHost
