#pragma once

#include "registry/encoding/iencoding.h"

namespace Quelmarsh::ServiceRegistry
{

// The encoding of byte strings in the registry's texts; the Base64 encoding from the
// start. Never null.
const IEncoding& currentEncoding();
// Installs another encoding (null: Base64 again) and answers the one it replaces. The
// encoding must outlive its use.
const IEncoding& setCurrentEncoding(const IEncoding* encoding);

} // namespace Quelmarsh::ServiceRegistry
