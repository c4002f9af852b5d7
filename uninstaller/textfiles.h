#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "system/fs/fserror.h"

#include <chrono>
#include <vector>

namespace Quelmarsh::Wendrake
{

// The whole file as UTF-8 text; an unreadable file or bytes that are not UTF-8 give
// an error with its description.
FS::Result<Core::String> readTextFile(const Core::String& path);
// The same, and the file's modification time, both from one opened file.
FS::Result<Core::String> readTextFile(const Core::String& path,
                                      std::chrono::system_clock::time_point& modified);

// The pieces between line feeds; the empty text gives one empty piece.
std::vector<Core::String> splitAtLineFeeds(Core::StringView text);
// The same without the empty pieces.
std::vector<Core::String> nonEmptyLines(Core::StringView text);

// The text without the given characters at both ends.
Core::StringView trimmed(Core::StringView text, Core::StringView characters);

// The names in double quotes, separated by a comma and a blank, inside square
// brackets: ["a", "b"]. Nothing inside a name is escaped.
Core::String listForm(const std::vector<Core::String>& names);

} // namespace Quelmarsh::Wendrake
