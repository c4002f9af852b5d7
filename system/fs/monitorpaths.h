#pragma once

#include "core/string.h"

namespace Quelmarsh::FS::Detail
{

// The path of an item inside a folder.
inline Core::String joinPath(const Core::String& folder, const Core::String& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The path is the folder or lies below it.
inline bool isWithin(const Core::String& path, const Core::String& folder)
{
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) return true;
    return (!folder.empty() && folder.back() == '/') || path[folder.size()] == '/';
}

} // namespace Quelmarsh::FS::Detail
