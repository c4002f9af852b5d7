#pragma once

#include "base/ftypes.h"

#include <string>
#include <string_view>

namespace Quelmarsh::QmMedia::MediaService
{

// Volume roots as keys of a database's volume map: a root names the same volume in
// any letter case and with "\" or "/" separators, so keys hash and compare folded,
// byte by byte: "\" taken as "/", ASCII letters lower-cased. The key text itself is
// kept as given.
struct VolumeKeyHash
{
    using is_transparent = void;
    size_t operator()(std::string_view key) const;
};

struct VolumeKeyEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The folded form both use.
std::string foldVolumeKey(std::string_view key);

} // namespace Quelmarsh::QmMedia::MediaService
