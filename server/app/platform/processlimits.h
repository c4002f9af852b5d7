#pragma once

namespace Quelmarsh::Zentrome::Platform
{

// The server's process limits: open files raised to 10240 (never past the hard limit),
// the stack's soft limit set to its hard limit. A limit the system refuses stays.
// SIGXFSZ is ignored: a write past the file-size limit fails with EFBIG instead.
void raiseProcessLimits();

} // namespace Quelmarsh::Zentrome::Platform
