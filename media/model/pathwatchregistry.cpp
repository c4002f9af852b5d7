/*
 * Keeps one map entry per path text, holding a native copy and two counts, and reports when an
 * entry appears and when it goes. Calls that take a path turn it into its key before they take the
 * lock, so the lock covers just the map and its counts. Each watchPath needs an unWatchPath of the
 * same kind, or the entry stays.
 */
#include "media/model/pathwatchregistry.h"

#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh::QmMedia
{

using Base::Thread::FGuard;

namespace
{

size_t slotOf(int32 kind)
{
    return kind == PathWatchRegistry::kWatchRequest ? 0 : 1;
}

} // namespace

std::u16string PathWatchRegistry::textOf(IPath2* path)
{
    char16 text[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(text) != kResultOk) return {};
    return text;
}

bool pathTextLess(IPath2* a, IPath2* b)
{
    char16 first[IPath::kPathBufferUnits] = {};
    char16 second[IPath::kPathBufferUnits] = {};
    // A failed read may have left partial text, so the buffer is cut back to empty.
    if (!a || a->getFullText(first) != kResultOk) first[0] = 0;
    if (!b || b->getFullText(second) != kResultOk) second[0] = 0;
    return std::u16string_view(first) < std::u16string_view(second);
}

PathWatchRegistry::~PathWatchRegistry()
{
    for (auto& [text, entry] : paths)
        entry.path->release();
}

// The key of a path: the text of its native copy, as watchPath stores it.
std::optional<std::u16string> PathWatchRegistry::keyOf(IPath2* path)
{
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path);
    if (!copy) return std::nullopt;
    // An unreadable text still gives a key, the empty one; nullopt means that no copy could be
    // made.
    std::u16string text = textOf(copy->asInterface());
    copy->release();
    return text;
}

bool PathWatchRegistry::watchPath(IPath2* path, int32 kind)
{
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path);
    if (!copy) return false;
    const std::u16string text = textOf(copy->asInterface());

    FGuard guard(lock);
    // An existing entry keeps its first copy, so this call's copy is then released; a new entry
    // takes it over.
    auto [place, inserted] = paths.try_emplace(text, Entry{copy->asInterface(), {0, 0}});
    if (!inserted) copy->release();
    ++place->second.counts[slotOf(kind)];
    return inserted;
}

bool PathWatchRegistry::unWatchPath(IPath2* path, int32 kind)
{
    const auto text = keyOf(path);
    if (!text) return false;

    FGuard guard(lock);
    const auto place = paths.find(*text);
    if (place == paths.end()) return false;
    auto& counts = place->second.counts;
    --counts[slotOf(kind)];
    if (counts[0] != 0 || counts[1] != 0)
    {
        // Counts of 1 and 0 with a surplus unwatch of kind 1 give 1 and -1, set back to 1 and 0.
        // Left at -1, the next registration would just reach 0 and go uncounted.
        for (int64& count : counts)
            if (count < 0) count = 0;
        return false;
    }
    place->second.path->release();
    paths.erase(place);
    return true;
}

bool PathWatchRegistry::isWatched(IPath2* path)
{
    const auto text = keyOf(path);
    FGuard guard(lock);
    return text && paths.count(*text) != 0;
}

bool PathWatchRegistry::getCounts(IPath2* path, int64& requests, int64& registrations)
{
    const auto text = keyOf(path);
    if (!text) return false;
    FGuard guard(lock);
    const auto place = paths.find(*text);
    if (place == paths.end()) return false;
    requests = place->second.counts[0];
    registrations = place->second.counts[1];
    return true;
}

int32 PathWatchRegistry::countEntries()
{
    FGuard guard(lock);
    return static_cast<int32>(paths.size());
}

} // namespace Quelmarsh::QmMedia
