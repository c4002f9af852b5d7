#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Zentrome
{

// The server's marker files in the marker folder (the user's support folder with the
// maker's folder appended): "Zentrome.stop" holds the start-up back, "Zentrome.shutdown"
// stops a running server, "Zentrome.crash" is only looked at.
inline constexpr char8 kStopMarker[] = "Zentrome.stop";
inline constexpr char8 kShutdownMarker[] = "Zentrome.shutdown";
inline constexpr char8 kCrashMarker[] = "Zentrome.crash";

// The marker's path; empty when the support folder is unknown.
std::string markerFile(const char8* name);
// Whether something other than a folder exists under the marker's name. Only the
// entry is looked at, never opened: a pipe in its place cannot hold the caller up.
bool markerFileExists(const char8* name);

} // namespace Quelmarsh::Zentrome
