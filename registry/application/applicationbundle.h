#pragma once

#include "core/string.h"

#include <optional>

namespace Quelmarsh::MediaRemote
{

class HostServiceContext;

// The bundle of an installed executable, ".../NAME/Contents/Linux/program": the folder
// three names up, when it holds a "Contents" folder. None otherwise.
std::optional<Core::String> applicationBundleOf(const Core::String& executablePath);

// Gives the host context the "Contents" folder of the running program's bundle (read
// from /proc/self/exe) and keeps the bundle's path with it; without a bundle the
// context stays as it was.
void locateApplicationBundle(HostServiceContext& host);
// The same for the given executable.
void locateApplicationBundle(HostServiceContext& host, const Core::String& executablePath);

} // namespace Quelmarsh::MediaRemote
