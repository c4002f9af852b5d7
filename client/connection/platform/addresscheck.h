#pragma once

#include <string>

namespace Quelmarsh::Obrinet::Platform
{

// What stands at the file of a local socket address before the client connects to it.
// Only a socket of the caller's own user will do: a file of another kind, a symbolic
// link or another user's socket could let another user pose as the server.
enum class AddressFile
{
    kMissing, // nothing there yet: the server may not have bound
    kOwnSocket,
    kRefused,
};

struct AddressCheck
{
    AddressFile state = AddressFile::kMissing;
    std::string reason; // why it was refused: "not a socket", "a symbolic link", "owned by uid N"
};

// Looks at the path without following a link.
AddressCheck checkAddressFile(const std::string& path);

// The file of an "ipc://" address; empty for any other kind of address.
std::string addressFilePath(const std::string& address);

} // namespace Quelmarsh::Obrinet::Platform
