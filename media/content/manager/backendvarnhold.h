#pragma once

namespace Quelmarsh::QmMedia
{

class IVarnhold;

// The in-process media service that content management announces content to: null
// until the server's backend wiring sets it, and null again when the backend
// accessors are off. Borrowed: the slot takes no reference, so whoever sets it keeps
// the service alive while a content manager uses it.
IVarnhold* backendVarnhold();
void setBackendVarnhold(IVarnhold* service);

} // namespace Quelmarsh::QmMedia
