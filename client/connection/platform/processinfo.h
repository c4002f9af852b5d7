#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Obrinet::Platform
{

// The path of this process's executable, at most kMaxExecutablePath bytes; empty when
// it cannot be read or is longer.
inline constexpr size_t kMaxExecutablePath = 1024;
std::string executablePath();

int64 currentProcessId();

} // namespace Quelmarsh::Obrinet::Platform
