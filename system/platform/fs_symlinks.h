#pragma once

#include "core/string.h"

namespace Quelmarsh::FS::Platform
{

// The path with every symbolic link on it replaced by its target, as far as the
// objects exist; the rest of the path is kept as written, "." and ".." are applied
// after the links before them were resolved, and a trailing slash is dropped. Never
// fails: after too many links in a row the remaining ones are kept. A relative path
// stays relative unless a link points to an absolute target.
Core::String resolveSymlinks(const Core::String& path);

} // namespace Quelmarsh::FS::Platform
