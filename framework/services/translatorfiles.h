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

// The translator's files, through the native file system: "translation.xml" and
// "PSEUDO_LOCALIZATION" in the application's Contents folder, "lang.cfg" in its
// preferences folder.

bool contentsFileExists(const char16* name);
// The whole file; false when it is missing or cannot be read.
bool readContentsFile(const char16* name, std::string& bytes);
bool readPreferencesFile(const char16* name, std::string& bytes);
bool readFile(FPath* path, std::string& bytes);
// Writes a new file, owner-only, and renames it over the old one, so a failed
// write leaves the old file.
bool writePreferencesFile(const char16* name, std::string_view bytes);

} // namespace Quelmarsh::TranslatorFiles
