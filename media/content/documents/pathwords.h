#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quelmarsh::QmMedia
{

// The word rules of the path-information migration, on UTF-8 bytes. Letters and
// lower case are those of the "C" locale: ASCII only, so bytes above 127 are never
// letters and never change.

// The text with every letter lower case.
std::string lowerCasedAscii(std::string_view text);

// The path with every "_" made a blank and every letter lower case.
std::string searchTextOf(std::string_view path);

// The distinct maximal letter runs of the lower-cased name, in order of appearance;
// "a" brings "analog" along, "e" brings "electric" and "electronic".
std::vector<std::string> searchWordsOf(std::string_view name);

// Whether the word stands on its own at its first occurrence in the search text (no
// letter right before or after it). "digital" and "analog" are opposites: a word
// of the pair does not match while the other stands on its own at its first
// occurrence. The empty word never matches.
bool wordMatches(std::string_view searchText, std::string_view word);

// The search words of node names, made once per attribute and name and kept. Safe
// for several threads: lookups share a lock, a new entry takes it alone.
class SearchWordCache
{
public:
    using Words = std::vector<std::string>;

    // Valid as long as the cache.
    const Words& wordsOf(const std::string& attributeId, const std::string& name);

private:
    std::shared_mutex lock;
    std::map<std::pair<std::string, std::string>, Words> entries;
};

} // namespace Quelmarsh::QmMedia
