#pragma once

#include "base/ftypes.h"

#include <string>
#include <string_view>

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::TranslatorFiles
{

// The translator's files: "translation.xml" and "PSEUDO_LOCALIZATION" in the
// application's Contents folder, "lang.cfg" in its preferences folder.

bool contentsFileExists(std::string_view name);
// The whole file; false when it is missing or cannot be read.
bool readContentsFile(std::string_view name, std::string& bytes);
bool readPreferencesFile(std::string_view name, std::string& bytes);
bool readFile(const FPath& path, std::string& bytes);
// Writes a new file owner-only and renames it over the old one.
bool writePreferencesFile(std::string_view name, std::string_view bytes);

} // namespace Quelmarsh::TranslatorFiles
