/*
 * Hashes and compares volume roots through one byte folding, so that keys that compare equal also
 * hash equal, as an unordered container requires.
 */
#include "media/database/volumekey.h"

#include "core/fnv1a.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

char foldByte(char c)
{
    // Bytes of multi-byte UTF-8 characters match neither the backslash nor A to Z, so they pass
    // unchanged.
    if (c == '\\') return '/';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string foldVolumeKey(std::string_view key)
{
    std::string folded(key.size(), '\0');
    std::ranges::transform(key, folded.begin(), foldByte);
    return folded;
}

size_t VolumeKeyHash::operator()(std::string_view key) const
{
    return static_cast<size_t>(Core::fnv1a64(foldVolumeKey(key)));
}

bool VolumeKeyEqual::operator()(std::string_view a, std::string_view b) const
{
    return std::ranges::equal(a, b, [](char x, char y) { return foldByte(x) == foldByte(y); });
}

} // namespace Quelmarsh::QmMedia::MediaService
