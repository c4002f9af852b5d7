/*
 * Decides whether vocabulary words stand in a file path. searchTextOf prepares the path and
 * searchWordsOf splits a node name; both lower the case, because wordMatches compares bytes as
 * they are and expects lower-cased input. SearchWordCache keeps the split words for later lookups.
 */
#include "media/content/documents/pathwords.h"

#include <algorithm>
#include <mutex>

namespace Quelmarsh::QmMedia
{

namespace
{

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Whether the first occurrence of the word has no letter on either side; false when
// there is none.
bool standsAloneAtFirst(std::string_view searchText, std::string_view word)
{
    // Only letters block a match: "kit" is found in "kit2 loop", but not in "kitchen/kit", where
    // the first occurrence runs on into "chen".
    const size_t at = searchText.find(word);
    if (at == std::string_view::npos) return false;
    const size_t after = at + word.size();
    if (at > 0 && isLetter(searchText[at - 1])) return false;
    return after >= searchText.size() || !isLetter(searchText[after]);
}

std::string_view oppositeOf(std::string_view word)
{
    if (word == "digital") return "analog";
    if (word == "analog") return "digital";
    return {};
}

void addOnce(std::vector<std::string>& words, std::string word)
{
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
}

} // namespace

std::string lowerCasedAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerCase);
    return lower;
}

std::string searchTextOf(std::string_view path)
{
    std::string text = lowerCasedAscii(path);
    // Lets a name with a blank match a path written with "_": "Drum_Loop.wav" becomes "drum
    // loop.wav", which holds "drum loop".
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::vector<std::string> searchWordsOf(std::string_view name)
{
    const std::string lower = lowerCasedAscii(name);
    std::vector<std::string> words;
    for (size_t at = 0; at < lower.size();)
    {
        if (!isLetter(lower[at]))
        {
            ++at;
            continue;
        }
        const size_t start = at;
        while (at < lower.size() && isLetter(lower[at]))
            ++at;
        addOnce(words, lower.substr(start, at - start));
    }
    const auto holds = [&words](std::string_view word)
    { return std::find(words.begin(), words.end(), word) != words.end(); };
    // Done after the split, so added words follow the name's own: "E-Piano" gives e, piano,
    // electric, electronic.
    if (holds("a")) addOnce(words, "analog");
    if (holds("e"))
    {
        addOnce(words, "electric");
        addOnce(words, "electronic");
    }
    return words;
}

bool wordMatches(std::string_view searchText, std::string_view word)
{
    // find reports an empty word at position 0, so without this test it would match a path that
    // starts with "/".
    if (word.empty() || !standsAloneAtFirst(searchText, word)) return false;
    // In "digital analog mix" both words stand alone, so neither matches.
    const std::string_view opposite = oppositeOf(word);
    return opposite.empty() || !standsAloneAtFirst(searchText, opposite);
}

const SearchWordCache::Words& SearchWordCache::wordsOf(const std::string& attributeId,
                                                       const std::string& name)
{
    auto key = std::make_pair(attributeId, name);
    {
        std::shared_lock reading(lock);
        auto found = entries.find(key);
        if (found != entries.end()) return found->second;
    }
    // Split without a lock, so other threads are not held up. The shared lock has to be released
    // before the exclusive one is taken, as a std::shared_mutex cannot be upgraded.
    Words words = searchWordsOf(name);
    std::unique_lock writing(lock);
    // Another thread may have made it meanwhile; the first entry stays. Map entries
    // never move, so the reference outlives the lock.
    return entries.try_emplace(std::move(key), std::move(words)).first->second;
}

} // namespace Quelmarsh::QmMedia
