#pragma once

#include "base/ftypes.h"

#include <string>
#include <string_view>
#include <vector>

// What the system information reads from Linux: the account, the kernel, the
// process's arguments and the folders of the XDG base directories.
namespace Quelmarsh::System::Platform
{

// The first comma-separated field of the account's comment (gecos), or the login
// name when that field is empty.
std::string fullNameOfAccount(std::string_view gecos, std::string_view login);
// The full name of the real user; empty when the account is unknown.
std::string currentUserFullName();
std::string hostName();

struct Kernel
{
    std::string name;    // "Linux"
    std::string machine; // "x86_64"
    std::string release; // "6.1.0-18-amd64"
};
// False when uname fails.
bool kernel(Kernel& result);

struct Version
{
    int32 major = 0;
    int32 minor = 0;
    int32 bugfix = 0;
};
// The leading numbers of a release text; a part without digits is 0.
Version versionOfRelease(std::string_view release);

// The arguments in /proc/self/cmdline form: each ends with a NUL byte.
std::vector<std::string> splitCommandLine(std::string_view bytes);
// The arguments of this process, the program path first (empty ones kept).
std::vector<std::string> processArguments();
// The path of the running executable; empty when unknown.
std::string executablePath();

// $HOME when it is an absolute path, else the account's home folder; empty when
// neither is known.
std::string homeFolder();
// $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
std::string configHome();
// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
std::string dataHome();
// QUELMARSH_SYSTEM_DATA, else /var/lib.
std::string systemDataHome();
// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
std::string dataHome();
// Creates the folder and the missing ones above it with the permission bits;
// true when it exists.
bool makeFolders(const std::string& path, unsigned mode);

} // namespace Quelmarsh::System::Platform
