/*
 * Decides whether a factory scan still has to reach the media service. Both public lookups take
 * the mutex and share one walk from the uri up through its parents; the remembering one also
 * stores the hash of the text with its separators normalised.
 */
#include "server/factoryincludes.h"

#include "core/fnv1a.h"
#include "server/pathroots.h"

#include <string>

namespace Quelmarsh::Zentrome
{

FactoryIncludeMemory& FactoryIncludeMemory::instance()
{
    static FactoryIncludeMemory memory;
    return memory;
}

bool FactoryIncludeMemory::covers(std::string_view uri) const
{
    std::lock_guard guard(mutex);
    uint64 unused = 0;
    return coversLocked(uri, unused);
}

bool FactoryIncludeMemory::coversAndRemember(std::string_view uri)
{
    std::lock_guard guard(mutex);
    uint64 normalizedHash = 0;
    const bool covered = coversLocked(uri, normalizedHash);
    // The insert follows the lookup under the same lock, or a new uri could find its own hash.
    hashes.insert(normalizedHash);
    return covered;
}

bool FactoryIncludeMemory::coversLocked(std::string_view uri, uint64& normalizedHash) const
{
    std::string text(uri);
    normalizePathSeparators(text);
    normalizedHash = Core::fnv1a64(text);
    if (hashes.contains(Core::fnv1a64(uri))) return true;

    const std::string_view root = pathRoot(text);
    std::string_view current = text;
    for (std::size_t slash = current.rfind('/'); slash != std::string_view::npos; slash = current.rfind('/'))
    {
        // With the root "/", "/a/b/c" tests "/a/b", then "/a"; the next cut is empty, shorter than
        // the root, so "/" is tested last.
        std::string_view parent = current.substr(0, slash);
        if (parent.size() < root.size()) parent = root;
        if (parent == current) break;
        if (hashes.contains(Core::fnv1a64(parent))) return true;
        if (parent == root) break;
        current = parent;
    }
    return false;
}

bool factoryUriAlreadyIncluded(std::string_view uri)
{
    return FactoryIncludeMemory::instance().coversAndRemember(uri);
}

} // namespace Quelmarsh::Zentrome
