#pragma once

#include "framework/services/applicationinfo.h"

namespace Quelmarsh::QmMedia
{
class PAttributes;
}

namespace Quelmarsh
{

// The four texts of an application identity.
ApplicationInfo makeVersionInfo(const char8* name, const char8* version, const char8* build,
                                const char8* vendor);

// The server's configuration for the media library: the "VH_" keys with the server's
// switches and its name and version. A new set for the caller.
QmMedia::PAttributes* makeClientAttributes();

} // namespace Quelmarsh
