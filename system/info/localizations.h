#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "system/info/bundle.h"

#include <vector>

namespace Quelmarsh::System
{

// The language code of a locale identifier: lower case, up to the first '-', '_',
// '.' or '@' ("pt_BR.UTF-8" gives "pt").
Core::String languageCodeOf(Core::StringView identifier);

// The user's languages, most wanted first: "AppleLanguages" of the user defaults,
// else the locale environment.
std::vector<Core::String> userLanguages();

// The localizations that fit the first language any of them fits: the same
// identifier or the same language code. A localization named by a display name of
// the language table fits through that row's identifier. Empty when none fits.
std::vector<Core::String> preferredLocalizations(const std::vector<Core::String>& available,
                                                 const std::vector<Core::String>& languages);

// The table row that the last of the localizations names, by display name or by
// identifier; 0 when none does.
int32 languageOfLocalizations(const std::vector<Core::String>& localizations);

// The language the bundle's localizations give for the user's languages.
int32 preferredLanguageOf(const Bundle& bundle);

} // namespace Quelmarsh::System
