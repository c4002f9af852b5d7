#pragma once

#include "base/ftypes.h"

#include <mutex>
#include <string_view>
#include <unordered_set>

namespace Quelmarsh::Zentrome
{

// The factory scans handed to the media service so far, kept as the FNV-1a hashes of
// their uri texts: a scan of a folder that lies below one of them (or is one of them)
// need not be handed on again. The memory only grows. Thread-safe.
//
// A uri is covered when its own hash is known, or the hash of one of its parents: the
// text, with backslashes read as '/', cut before a '/' again and again, never shorter
// than its root (pathRoot), the root itself included.
class FactoryIncludeMemory
{
public:
    // The process's memory, empty at start and never cleared.
    static FactoryIncludeMemory& instance();

    // Whether the uri is covered; remembers nothing. A factory scan that is only being
    // recorded has not reached the media service yet, so it must not count as handed on.
    bool covers(std::string_view uri) const;
    // Whether the uri was covered; either way it is remembered from now on. For the
    // moment a factory scan is handed on.
    bool coversAndRemember(std::string_view uri);

private:
    bool coversLocked(std::string_view uri, uint64& normalizedHash) const;

    mutable std::mutex mutex;
    std::unordered_set<uint64> hashes;
};

// The process's memory: coversAndRemember.
bool factoryUriAlreadyIncluded(std::string_view uri);

} // namespace Quelmarsh::Zentrome
