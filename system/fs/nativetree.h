#pragma once

#include "core/string.h"
#include "system/fs/fserror.h"

namespace Quelmarsh::FS::Detail
{

// An errno value in the system category with its description.
Error systemError(int code);

// The folder's path followed by the name, without doubling a slash the folder ends in.
Core::String joinName(const Core::String& folder, const Core::String& name);

// The path with its folder part resolved to a real absolute path and its last name
// kept (so a link stays the link); empty when the folder cannot be resolved or the name
// is "." or "..".
Core::String withResolvedFolder(const Core::String& path);

// Copies an object, and with recursive everything below a folder (without it, a folder
// is created empty). Links are copied as links; modes and times are kept. Never writes
// over an existing destination, and refuses to copy a folder tree into itself.
Result<> copyTree(const Core::String& from, const Core::String& to, bool recursive);

// Removes an object, and with recursive everything below a folder; without it, a folder
// that holds anything stays, and so do its contents. Links are removed, never followed.
Result<> removeTree(const Core::String& path, bool recursive);

// Renames, or across devices copies the whole tree and then removes the source. Never
// replaces an existing destination.
Result<> moveItem(const Core::String& from, const Core::String& to);

} // namespace Quelmarsh::FS::Detail
