#pragma once

#include "base/fstring.h"

#include <string>

namespace Quelmarsh
{

class FPath;

// The text work behind the archive manager's URL services, on UTF-16 units.
namespace ArchiveUrls
{

std::u16string unitsOf(const String& text);
String textOf(const std::u16string& units);
std::u16string fullTextOf(const FPath& path);

// The index just after the separator, searched as archive keys are: it must end
// before index size + 12, and a '/' outside it ends the search at the next unit that
// differs from it. npos when not found.
size_t separatorEnd(const std::u16string& text, const std::u16string& separator);
// The text before "://" when that starts after index 0 and no later than index 12.
bool schemeOfText(const std::u16string& text, std::u16string& scheme);
// The key after the separator up to its second unit (upper-cased), or by the vfs
// rule for texts that begin with "vfs:" (case kept).
bool keyOfText(const std::u16string& text, std::u16string& key, const std::u16string& separator);
bool schemeOfPath(FPath* path, std::u16string& scheme);
bool keyOfPath(FPath* path, std::u16string& key);
// scheme + separator + key; "file" + separator alone for the "file" scheme.
std::u16string rootOf(const std::u16string& scheme, const std::u16string& key,
                      const std::u16string& separator);
// Nothing but '/' after scheme://KEY.
bool isRootText(const std::u16string& text);
bool hasArchivePrefix(const std::u16string& text);
FPath* innerPathOf(FPath* path);
// The kind of a path: file, folder, link or package.
uint16 kindOf(const FPath& path);
// Where the part first stands in the text, without regard to case; npos if nowhere.
size_t findNoCase(const std::u16string& text, const std::u16string& part);

} // namespace ArchiveUrls

} // namespace Quelmarsh
