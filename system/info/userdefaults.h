#pragma once

#include "core/string.h"

#include <vector>

namespace Quelmarsh::System
{

// The process's user defaults: lines "key=value" in the file
// $XDG_CONFIG_HOME/<program file name>/defaults. "AppleLanguages" lists the
// user's languages, most wanted first, separated by commas.

// Empty when there is no configuration folder.
Core::String userDefaultsPath();

// False when the file or the key is missing.
bool readAppleLanguages(std::vector<Core::String>& languages);
// Replaces the key and keeps the other lines; the file is replaced whole, so a
// failed write leaves the old one.
bool writeAppleLanguages(const std::vector<Core::String>& languages);

} // namespace Quelmarsh::System
