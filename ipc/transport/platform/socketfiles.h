#pragma once

#include "core/string.h"

#include <string>

namespace Quelmarsh::NanoMsg::Platform
{

// The file of an "ipc://" address; empty for any other address.
std::string socketPathOf(const Core::String& address);

// True when something exists at the path (a link is not followed) and belongs to
// another user than the process's effective one.
bool ownedByAnotherUser(const std::string& path);

// Makes the socket file readable and writable by its owner only; false when it cannot.
bool restrictToOwner(const std::string& path);

} // namespace Quelmarsh::NanoMsg::Platform
