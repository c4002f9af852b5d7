#pragma once

namespace Quelmarsh
{

class CmContainer;

// Adds one CmString "a.b.c.d" per IPv4 address of an interface that is up and not
// the loopback; the container receives each new string's only reference. When the
// system cannot list its interfaces nothing is added. True when the container is not
// empty afterwards.
bool getHostIPv4Addresses(CmContainer& container);

} // namespace Quelmarsh
