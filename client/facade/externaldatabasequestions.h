#pragma once

#include "base/iptr.h"
#include "core/string.h"

#include <functional>

namespace Quelmarsh::Obrinet
{

class Client;

// The computing functions of the facade's two timed caches: whether the volume database
// for a path (the key, UTF-8) is mounted, and whether it exists. Each asks the server
// through the client's proxy of the moment and answers its yes; a server lost during the
// wait, or no connection, answers false.
std::function<bool(const Core::String&)> externalDatabaseMountedQuestion(IPtr<Client> client);
std::function<bool(const Core::String&)> externalDatabaseExistQuestion(IPtr<Client> client);

} // namespace Quelmarsh::Obrinet
